/*
 * Polls the brick's distance to its target point and settles it on arrival; a brick with no target
 * just skips the poll.
 */
#include "game/site/brick_manager.h"

#include "engine/physics/collider.h"

namespace brick {

void BrickManager::OnStart() {
    GetScene().InvokeRepeating(*this, [this] { posControl(); }, 0.1f, 0.1f);
}

void BrickManager::posControl() {
    engine::GameObject* target = targetPos.Get();
    if (!target) return;
    if (glm::distance(Object().Position(), target->Position()) > 0.1f) return;
    // Arrived: settle in this order.
    engine::Scene& scene = GetScene();
    auto* box = Object().GetComponent<engine::BoxCollider>();
    if (box) box->SetTrigger(true);
    // Polls in the second before removal now return early instead of settling the brick again.
    targetPos = nullptr;
    scene.Destroy(this, 1.0f);
    scene.Destroy(box, 1.0f);
}

}  // namespace brick
