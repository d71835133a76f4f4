#include "game/input/camera_movement.h"

#include "engine/input/input.h"
#include "game/input/interface_hit.h"

namespace brick {

namespace {

glm::vec3 PointerViewport(const engine::Input& input) { return glm::vec3(input.PointerViewport(), 0.0f); }

}  // namespace

bool CameraMovement::IsPointerOverUIbject() {
    const engine::Input* input = GetScene().GetSystem<engine::Input>();
    if (!input) return false;
    return PointerOverInterface(GetScene(), input->PointerPosition(), input->Viewport());
}

void CameraMovement::OnFrame() {
    const engine::Input* input = GetScene().GetSystem<engine::Input>();
    if (!input) return;
    // 1. Over the interface the drag neither starts nor runs (a release still counts, below). The ray
    //    cast only matters to a pressed or held pointer, so an idle frame skips it.
    if ((input->PointerDown() || input->PointerHeld()) && !IsPointerOverUIbject()) {
        // 2. A press records where the drag starts.
        if (input->PointerDown()) previousPosition = PointerViewport(*input);
        // 3. A held pointer runs the hold delay, then turns the view by the horizontal movement.
        if (input->PointerHeld()) {
            camCooldown -= DeltaTime();
            if (camCooldown < 0.0f && cam && target) {
                const glm::vec3 current = PointerViewport(*input);
                const float delta = previousPosition.x - current.x;
                // Every turn starts from the target, so the camera always ends up kDistance behind it.
                // A drag to the right (delta < 0) turns it clockwise seen from above, half round for the
                // screen's width, so the near ground slides along with the finger. Clockwise about +y is
                // a negative angle in this right-handed world.
                cam->SetPosition(target->Position());
                cam->Rotate(glm::vec3(0.0f, 1.0f, 0.0f), delta * 180.0f, engine::Space::World);
                cam->Translate(glm::vec3(0.0f, 0.0f, -kDistance), engine::Space::Self);
                previousPosition = current;
            }
        }
    }
    // 4. Every release restores the delay, wherever it happens.
    if (input->PointerUp()) camCooldown = 0.2f;
}

}  // namespace brick
