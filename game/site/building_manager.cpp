#include "game/site/building_manager.h"

#include <algorithm>
#include <optional>
#include <typeinfo>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "game/site/brick_manager.h"
#include "game/state/building_stage.h"
#include "game/state/game_manager.h"

namespace brick {

namespace {

// Index of `c` among the object's components, or -1 (also for null).
int ComponentIndex(const engine::GameObject& o, const engine::Component* c) {
    const auto& list = o.Components();
    for (size_t i = 0; c && i < list.size(); ++i)
        if (list[i].get() == c) return int(i);
    return -1;
}

// The component of type T at `index`, where a copy of the template has it; a search when it is not there.
template <class T>
T* PartAt(const engine::GameObject& o, int index) {
    const auto& list = o.Components();
    if (index >= 0 && size_t(index) < list.size() && typeid(*list[size_t(index)]) == typeid(T))
        return static_cast<T*>(list[size_t(index)].get());
    return o.GetComponent<T>();
}

// The sale of the running level's building is open: the building is complete and the crew stands.
bool SaleOpen(const GameData& d) {
    const GameManager* gm = GameManager::instance;
    const std::optional<int> stage = StageOfLevel(d.sellIndex);
    return gm && gm->isSell && stage && d.brickPointIndex >= StageBrickTotal(*stage);
}

}  // namespace

void BuildingManager::OnStart() { GetScene().StartRoutine(*this, StartWait()); }

engine::Routine BuildingManager::StartWait() {
    co_await engine::Wait(0.1f);
    engine::GameObject* parent = Object().Parent();
    engine::GameObject* container = parent ? parent->Child(1) : nullptr;
    if (!container) {
        engine::Log("building site {} has no brick point container", Object().Name());
        co_return;
    }
    // 1. The points, in child order.
    for (int i = 0; i < container->ChildCount(); ++i) brickPoints.push_back(container->Child(i));
    pointsCollected_ = true;
    // 2. The bricks already laid, at rest on their points.
    PutBackBricks(0);
}

void BuildingManager::PutBackBricks(int from) {
    // Before the points are collected there is nothing to put them on; the start routine puts back
    // every laid brick when it collects them.
    if (!pointsCollected_) return;
    engine::Scene& scene = GetScene();
    engine::GameObject* parent = Object().Parent();
    engine::GameObject* container = parent ? parent->Child(1) : nullptr;
    if (!container) return;
    // The counter is read afresh every step, and a counter beyond the last point puts one brick on
    // every point and no more.
    GameData* data = GameManager::instance ? GameManager::instance->data : nullptr;
    if (!data) return;
    // The template is looked up once and its parts found once; every copy has the same components in
    // the same order, so a copy's parts sit at the template's indices (no type search per brick).
    engine::ObjectRef tmplRef;
    int boxIndex = -1, brickIndex = -1;
    const glm::quat facing = engine::QuatFromEuler({0.0f, 90.0f, 0.0f});
    // Nothing here moves the container or the site, so their world placement is worked out once; each
    // brick then gets exactly what Position() and SetParent(site, keepWorld) would work out for it.
    const glm::mat4 containerToWorld = container->LocalToWorld();
    engine::GameObject& site = Object();
    const engine::GameObject::Pose sitePose = site.WorldPose();
    const glm::mat4 worldToSite = glm::inverse(sitePose.localToWorld);
    const glm::quat siteRotationInverse = glm::inverse(sitePose.rotation);
    int first = std::max(from, 0);
    // A finished building whose sale is open (a save resumed on it, often after the crew finished it
    // while the player was away): the building-complete check shows the finished building and clears
    // the site's bricks but its last one, every frame until the next level. Only that last brick would
    // stay of thousands made for one frame, so it is the only one put back.
    if (SaleOpen(*data)) first = std::max(first, std::min(data->brickPointIndex, int(brickPoints.size())) - 1);
    for (int i = first; i < data->brickPointIndex; ++i) {
        if (i >= int(brickPoints.size())) break;
        engine::GameObject* point = brickPoints[size_t(i)].Get();
        engine::GameObject* tmpl = tmplRef.Get();
        if (!tmpl) {
            tmpl = scene.LoadTemplate("PRE_Brick");
            if (!tmpl) {
                engine::Log("template PRE_Brick missing: no bricks restored");
                break;
            }
            tmplRef = tmpl;
            boxIndex = ComponentIndex(*tmpl, tmpl->GetComponent<engine::BoxCollider>());
            brickIndex = ComponentIndex(*tmpl, tmpl->GetComponent<BrickManager>());
        }
        if (!point) continue;
        const glm::vec3 at = point->Parent() == container
                                 ? glm::vec3(containerToWorld * glm::vec4(point->LocalPosition(), 1.0f))
                                 : point->Position();
        engine::GameObject& brick = scene.Instantiate(*tmpl, at, facing);
        // A restored brick is finished: it stops colliding now and sheds its parts a little later.
        auto* box = PartAt<engine::BoxCollider>(brick, boxIndex);
        if (box) box->SetTrigger(true);
        scene.Destroy(PartAt<BrickManager>(brick, brickIndex), 3.0f);
        scene.Destroy(box, 3.0f);
        // SetParent(site, keepWorld) with the site's placement from above. The copy is a root here, so
        // its world placement is its local one.
        const glm::vec3 position = brick.LocalPosition();
        const glm::quat rotation = brick.LocalRotation();
        const glm::vec3 scale = brick.LocalScale();
        brick.SetParent(&site, false);
        brick.SetLocalPosition(glm::vec3(worldToSite * glm::vec4(position, 1.0f)));
        brick.SetLocalRotation(siteRotationInverse * rotation);
        glm::vec3 local;
        for (int k = 0; k < 3; ++k)
            local[k] = sitePose.scale[k] != 0.0f ? scale[k] / sitePose.scale[k] : scale[k];
        brick.SetLocalScale(local);
    }
}

}  // namespace brick
