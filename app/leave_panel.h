#pragma once
// "Leave the game?": the back key (Escape on a desktop) asks before the game closes. A modal card with
// STAY and LEAVE; back again, or a tap beside the card, stays. Laid out on the game's canvas from the
// screen alone, so the loop can ask (and be tested) without a renderer; drawn by the app.
#include <glm/glm.hpp>

#include "engine/platform/window.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui.h"

namespace app {

class LeavePanel {
public:
    enum class Choice { None, Stay, Leave };
    bool open = false;

    // A press and release on the same button chooses it; a choice closes the card.
    Choice Pointer(const engine::PointerState& p, const engine::ScreenLayout& screen);
    void Draw(engine::Renderer& r) const;
    // The middle of a button in drawable pixels, as a finger would press it.
    static glm::vec2 PressPoint(Choice c, const engine::ScreenLayout& screen);

private:
    // Canvas pixels, origin top-left, like the renderer's interface calls.
    static engine::ScreenRect Card(glm::vec2 canvas);
    static engine::ScreenRect Button(Choice c, glm::vec2 canvas);
    static Choice HitTest(glm::vec2 p, glm::vec2 canvas, bool& outside);
    Choice pressed_ = Choice::None;
    bool pressedOutside_ = false;
};

}  // namespace app
