/*
 * Zeroes the rotation of objects tagged Brick on contact; other colliders are left alone.
 */
#include "game/site/side_wall_manager.h"

#include "engine/physics/collider.h"

namespace brick {

void SideWallManager::OnTriggerEnter(engine::Collider& other) {
    if (other.Object().CompareTag("Brick")) other.Object().SetEulerAngles({0.0f, 0.0f, 0.0f});
}

}  // namespace brick
