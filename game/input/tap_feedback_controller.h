#pragma once
// What a tap does, shown: a ripple where the finger lands, and the speed meter by the crew, whose
// lit bars are the crew's speed level (one to five) and whose flame grows with it. The meter appears
// with the player's first tap, stays out of the way during a sale, and steps aside for the
// "Tap to speed up!" reminder, which shows in its place when the player has stopped tapping.
#include <array>

#include <glm/glm.hpp>

#include "engine/core/scene.h"

namespace brick {

class GameManager;

class TapFeedbackController : public engine::Cloneable<TapFeedbackController> {
public:
    GameManager* manager = nullptr;
    engine::ObjectRef canvas;               // ripples are made under it
    engine::ObjectRef meter;                // the speed meter's group
    std::array<engine::ObjectRef, 5> bars;  // its bars, slowest first (each with an Image)
    engine::ObjectRef flame;                // its flame (an Image), scaled with the level
    engine::ObjectRef reminder;             // "Tap to speed up!", which takes the meter's place
    glm::vec4 barLit{1.0f, 0.62f, 0.12f, 1.0f};
    glm::vec4 barTop{1.0f, 0.25f, 0.1f, 1.0f};  // the colour the lit bars reach at level 5
    glm::vec4 barDark{0.1f, 0.1f, 0.18f, 0.45f};

    void OnFrame() override;

private:
    void SpawnRipple(glm::vec2 canvasPoint, int level);
};

}  // namespace brick
