#pragma once
// Orbits the camera around a fixed point by horizontal drags. A hold delay keeps short taps (which speed
// the crew up) from turning the view, and a press on the interface starts no drag.
#include <glm/glm.hpp>

#include "engine/core/scene.h"

namespace brick {

class CameraMovement : public engine::Cloneable<CameraMovement> {
public:
    // Wired by the scene; nothing else touches them.
    engine::ObjectRef cam;     // the camera object that is turned
    engine::ObjectRef target;  // the point it orbits
    // The pointer's last recorded position in viewport coordinates (0..1 across the screen).
    glm::vec3 previousPosition{0.0f};
    // Hold time still to run before a drag turns the camera.
    float camCooldown = 0.2f;

    void OnFrame() override;
    bool IsPointerOverUIbject();

    static constexpr float kDistance = 40.0f;
};

}  // namespace brick
