#include "app/windowed.h"
#include "app/card_look.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "content/world/game_world.h"
#include "engine/core/log.h"
#include "engine/platform/stop_signals.h"
#include "engine/platform/window.h"
#include "engine/render/renderer.h"

namespace app {

namespace {

// Splits at newlines: a blank line in the middle stays as an empty string, a newline at the very
// end adds nothing.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

bool ShowFolderBusy(const Options& o, const std::string& text) {
    const bool screenshot = !o.screenshotPath.empty();
    engine::Window window;
    engine::WindowConfig wc;
    wc.vsync = !screenshot;
    if (!window.Open(wc)) return false;
    engine::Renderer renderer;
    engine::RendererConfig rc;
    rc.fontPath = FontPath(o.assetDir.empty() ? content::WorldOptions{}.assetDir : o.assetDir);
    if (!renderer.Init(rc)) return false;
    const std::vector<std::string> lines = Lines(text);
    // 1. Until the player closes the window or taps, or a while has passed; a screenshot run draws its
    //    frames at the fixed step and keeps the last.
    const double shownFor = screenshot ? std::max(o.seconds, 0.0) : 12.0;
    engine::PointerState pointer;
    for (uint64_t frame = 0;; ++frame) {
        const engine::PlatformEvents ev = window.Poll(pointer);
        if (ev.quit || ev.backPressed || (!screenshot && pointer.up) || engine::StopRequested() != 0) break;
        // 2. The sky, and a card with the words.
        const glm::ivec2 drawable = window.DrawableSize();
        renderer.BeginFrame(drawable, engine::ViewCamera{}, engine::Lighting{});
        const glm::vec2 canvas = renderer.CanvasSize();
        const float lineHeight = 54.0f;
        const glm::vec2 size(600.0f, 190.0f + lineHeight * float(lines.size()));
        const engine::ScreenRect card{canvas * 0.5f - size * 0.5f, size};
        renderer.DrawRoundedRect(card, CardLook());
        const engine::TextStyle title = CardTitleLook(54);
        renderer.DrawText("ALREADY PLAYING", card.min + glm::vec2(card.size.x * 0.5f, 70), title);
        engine::TextStyle body;
        body.size = 36;
        body.color = {0.22f, 0.2f, 0.28f, 1};
        body.anchor = {0.5f, 0.5f};
        for (size_t i = 0; i < lines.size(); ++i)
            renderer.DrawText(lines[i], card.min + glm::vec2(card.size.x * 0.5f, 150 + lineHeight * float(i)), body);
        engine::TextStyle hint = body;
        hint.size = 26;
        hint.color = {0.55f, 0.53f, 0.58f, 1};
        renderer.DrawText("Tap to close", card.min + glm::vec2(card.size.x * 0.5f, card.size.y - 42), hint);
        renderer.EndFrame();
        const double shown = screenshot ? double(frame + 1) / 60.0 : window.Seconds();
        if (screenshot && shown >= shownFor) {
            if (!window.SaveScreenshot(o.screenshotPath)) engine::Log("could not write the screenshot {}", o.screenshotPath);
            break;
        }
        window.Swap();
        if (!screenshot) {
            if (shown >= shownFor) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
    }
    return true;
}

}  // namespace app
