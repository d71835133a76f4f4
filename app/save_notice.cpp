#include "app/save_notice.h"

#include <algorithm>

#include "engine/render/renderer.h"

namespace app {

void DrawSaveNotice(engine::Renderer& r, const std::string& text, float topInset) {
    if (text.empty()) return;
    // A dark pill just under the money bar: readable over sand and sky, small enough to play around.
    constexpr float kTextSize = 27.0f, kTop = 258.0f, kPadX = 22.0f, kHeight = 50.0f, kBadge = 30.0f;
    const glm::vec2 canvas = r.CanvasSize();
    const float textWidth = r.MeasureText(text, kTextSize).x;
    // Left margin, badge, gap, words, right margin.
    const float width = std::min(canvas.x - 24.0f, 0.6f * kPadX + kBadge + 0.5f * kPadX + textWidth + kPadX);
    const engine::ScreenRect pill{{(canvas.x - width) * 0.5f, kTop + topInset}, {width, kHeight}};
    engine::RectStyle ps;
    ps.fill = {0.13f, 0.12f, 0.18f, 0.86f};
    ps.radius = kHeight * 0.5f;
    ps.shadowOffset = {0, 3};
    r.DrawRoundedRect(pill, ps);
    // A warning badge, then the words.
    engine::RectStyle bs;
    bs.fill = {0.98f, 0.73f, 0.2f, 1.0f};
    bs.radius = kBadge * 0.5f;
    bs.shadowColor.w = 0;
    const glm::vec2 badge{pill.min.x + kPadX * 0.6f, pill.min.y + (kHeight - kBadge) * 0.5f};
    r.DrawRoundedRect({badge, {kBadge, kBadge}}, bs);
    engine::TextStyle mark;
    mark.size = 24;
    mark.color = {0.13f, 0.12f, 0.18f, 1};
    mark.anchor = {0.5f, 0.5f};
    r.DrawText("!", badge + glm::vec2(kBadge * 0.5f), mark);
    engine::TextStyle ts;
    ts.size = kTextSize;
    ts.color = {1, 1, 1, 1};
    ts.anchor = {0.0f, 0.5f};
    r.DrawText(text, {badge.x + kBadge + kPadX * 0.5f, pill.min.y + kHeight * 0.5f}, ts);
}

}  // namespace app
