#include "app/save_notice.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render/renderer.h"
#include "game/state/save_manager.h"

namespace app {

std::string SaveNoticeText(double playedSeconds) {
    const std::string& trouble = brick::SaveManager::Notice();
    if (!trouble.empty()) return trouble;
    if (!brick::SaveManager::KeptAside().empty() && playedSeconds < kDamagedSaveNoticeSeconds)
        return "Your saved game was damaged; a copy is kept; a new game started";
    return "";
}

namespace {

// The text as one line, or as two split after the "; " or space nearest its middle when one line is
// wider than `room`.
std::vector<std::string> NoticeLines(engine::Renderer& r, const std::string& text, float size, float room) {
    if (r.MeasureText(text, size).x <= room) return {text};
    size_t best = std::string::npos;
    for (const char* gap : {"; ", " "}) {
        for (size_t at = text.find(gap); at != std::string::npos; at = text.find(gap, at + 1)) {
            const size_t cut = at + std::string(gap).size() - 1;  // the line ends before the space
            if (best == std::string::npos || std::abs(double(cut) - text.size() * 0.5) < std::abs(double(best) - text.size() * 0.5))
                best = cut;
        }
        if (best != std::string::npos) break;
    }
    if (best == std::string::npos) return {text};
    std::string first = text.substr(0, best), second = text.substr(best + 1);
    while (!first.empty() && first.back() == ' ') first.pop_back();
    return {first, second};
}

}  // namespace

void DrawSaveNotice(engine::Renderer& r, const std::string& text, float topInset) {
    if (text.empty()) return;
    // A dark pill just under the money bar: readable over sand and sky, small enough to play around.
    constexpr float kTextSize = 27.0f, kTop = 258.0f, kPadX = 22.0f, kLineHeight = 34.0f, kPadY = 8.0f, kBadge = 30.0f;
    const glm::vec2 canvas = r.CanvasSize();
    // Left margin, badge, gap, words, right margin.
    const float frame = 0.6f * kPadX + kBadge + 0.5f * kPadX + kPadX;
    const std::vector<std::string> lines = NoticeLines(r, text, kTextSize, canvas.x - 24.0f - frame);
    float textWidth = 0.0f;
    for (const std::string& l : lines) textWidth = std::max(textWidth, r.MeasureText(l, kTextSize).x);
    const float width = std::min(canvas.x - 24.0f, frame + textWidth);
    const float height = std::max(50.0f, 2.0f * kPadY + kLineHeight * float(lines.size()));
    const engine::ScreenRect pill{{(canvas.x - width) * 0.5f, kTop + topInset}, {width, height}};
    engine::RectStyle ps;
    ps.fill = {0.13f, 0.12f, 0.18f, 0.86f};
    ps.radius = std::min(height, 50.0f) * 0.5f;
    ps.shadowOffset = {0, 3};
    r.DrawRoundedRect(pill, ps);
    // A warning badge, then the words.
    engine::RectStyle bs;
    bs.fill = {0.98f, 0.73f, 0.2f, 1.0f};
    bs.radius = kBadge * 0.5f;
    bs.shadowColor.w = 0;
    const glm::vec2 badge{pill.min.x + kPadX * 0.6f, pill.min.y + (height - kBadge) * 0.5f};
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
    const float firstLine = pill.min.y + height * 0.5f - kLineHeight * 0.5f * float(lines.size() - 1);
    for (size_t i = 0; i < lines.size(); ++i)
        r.DrawText(lines[i], {badge.x + kBadge + kPadX * 0.5f, firstLine + kLineHeight * float(i)}, ts);
}

}  // namespace app
