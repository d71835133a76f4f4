#pragma once
// Pointer input for the frame. A back end (the window, or a script headless) fills it before the frame;
// behaviours read it. The primary pointer is the left mouse button or the first finger.
#include <glm/glm.hpp>

#include "engine/core/scene.h"

namespace engine {

class Input : public SceneSystem {
public:
    // Written by the back end once per frame.
    void SetPointer(bool isDown, glm::vec2 pixels) {
        wentDown_ = isDown && !held_;
        wentUp_ = !isDown && held_;
        held_ = isDown;
        position_ = pixels;
    }
    void SetViewport(glm::vec2 pixels) { viewport_ = pixels; }

    bool PointerDown() const { return wentDown_; }  // went down in this frame
    bool PointerHeld() const { return held_; }
    bool PointerUp() const { return wentUp_; }      // released in this frame
    glm::vec2 PointerPosition() const { return position_; }  // window pixels, origin top-left
    glm::vec2 Viewport() const { return viewport_; }
    // The camera's screen-to-viewport conversion: x and y from 0 to 1, origin bottom-left.
    glm::vec2 PointerViewport() const {
        if (viewport_.x <= 0 || viewport_.y <= 0) return {0, 0};
        return {position_.x / viewport_.x, 1.0f - position_.y / viewport_.y};
    }

private:
    bool wentDown_ = false, wentUp_ = false, held_ = false;
    glm::vec2 position_{0.0f};
    glm::vec2 viewport_{720.0f, 1280.0f};
};

}  // namespace engine
