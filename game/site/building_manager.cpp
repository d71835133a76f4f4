#include "game/site/building_manager.h"

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "game/site/brick_manager.h"
#include "game/state/game_manager.h"

namespace brick {


void BuildingManager::OnStart() { GetScene().StartRoutine(*this, StartWait()); }

engine::Routine BuildingManager::StartWait() {
    co_await engine::Wait(0.1f);
    engine::Scene& scene = GetScene();
    engine::GameObject* parent = Object().Parent();
    engine::GameObject* container = parent ? parent->Child(1) : nullptr;
    if (!container) {
        engine::Log("building site {} has no brick point container", Object().Name());
        co_return;
    }
    // 1. The points, in child order.
    for (int i = 0; i < container->ChildCount(); ++i) brickPoints.push_back(container->Child(i));

    // 2. The bricks already laid, at rest on their points. The counter is read afresh every step, and a
    //    counter beyond the last point puts one brick on every point and no more.
    GameData* data = GameManager::instance ? GameManager::instance->data : nullptr;
    if (!data) co_return;
    const glm::quat facing = engine::QuatFromEuler({0.0f, 90.0f, 0.0f});
    for (int i = 0; i < data->brickPointIndex; ++i) {
        if (i >= int(brickPoints.size())) break;
        engine::GameObject* point = brickPoints[size_t(i)].Get();
        // 1. The template, by name, at the moment of use.
        engine::GameObject* tmpl = scene.LoadTemplate("PRE_Brick");
        if (!tmpl) {
            engine::Log("template PRE_Brick missing: no bricks restored");
            break;
        }
        if (!point) continue;
        // 2. A copy on the point, turned as laid bricks end.
        engine::GameObject& brick = scene.Instantiate(*tmpl, point->Position(), facing);
        // 3, 4. A restored brick is finished: it stops colliding now and sheds its parts a little later.
        auto* box = brick.GetComponent<engine::BoxCollider>();
        if (box) box->SetTrigger(true);
        scene.Destroy(brick.GetComponent<BrickManager>(), 3.0f);
        scene.Destroy(box, 3.0f);
        // 5. Part of the building, where it stands.
        brick.SetParent(&Object(), true);
    }
}

}  // namespace brick
