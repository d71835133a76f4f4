#pragma once
// One worker of the crew, any tier: walk to its spot at the truck, take a load, walk to the building,
// lay the bricks one by one for money, walk back. The tier comes from the parent's tag (worker_tier.h).
//
// Layout of a worker object, by child index: 0 the model (its child 0 the Animator, its child 1 the
// smoke effect), 1 the carry holder (carried bricks, in the order taken), 2 the stack anchor (where the
// next brick goes; on the slot-loading tiers its children are the slot markers).
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/scene.h"
#include "engine/nav/nav_agent.h"
#include "engine/render/scene_components.h"
#include "engine/ui/ui.h"
#include "game/state/game_data.h"

namespace brick {

class GameManager;

class WorkerManager : public engine::Cloneable<WorkerManager> {
public:
    GameData* data = nullptr;  // the same record as GameManager's; set on the template

private:
    engine::Ref<engine::Camera> cam;  // money popups face it
    engine::Ref<engine::NavAgent> Agent;

public:
    engine::Ref<engine::Animator> anim;
    engine::Ref<engine::ParticleEffect> smoke;
    engine::ObjectRef buildingTarget;  // the building site; kept fresh from GameManager every 0.1 s
    engine::ObjectRef brickTarget;     // this worker's own spot at the truck; set by whoever makes it
    std::vector<engine::ObjectRef> carryingBricks;
    engine::Ref<engine::Text> totalMoneyText;
    engine::ObjectRef mainCanvas;
    bool isTake = false;  // inside the brick area's volume
    bool Put = false;     // a laying sequence of this worker runs
    engine::ObjectRef slider;

    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
    void OnDisable() override;

    // Every 0.1 s: re-target the building, cut the load back to the tier's capacity, and go on with a
    // loop that has stalled (ResumeStalledLoop).
    void targetControl();

    // Taking at the brick area `other` (its child 0 is the brick template).
    engine::Routine TakeBrickWait(engine::ObjectRef other);
    void TakeBrick(engine::ObjectRef other);
    engine::Routine TakeBrickCar(engine::ObjectRef other);

    // Laying on the building site `other` (it carries the BuildingManager).
    engine::Routine PutBrickWait(engine::ObjectRef other);
    engine::Routine PutBrick(engine::ObjectRef other, int brickNumber);

private:
    // The loop moves on when a volume is entered. A worker still inside the volume it comes back to
    // (it never left it) gets no entry and would stand there for good: one placed inside the site's
    // volume, as a restored crew can be, or one that walks where the truck's volume and the site's
    // meet. With nothing under way, this does what the entry would have done.
    void ResumeStalledLoop(const GameManager& gm);
    // Walking to `place` (its position on the ground, as the agent's destination).
    bool HeadedFor(const engine::ObjectRef& place) const;
    // Within `distance` of `place` on the ground.
    bool Near(const engine::ObjectRef& place, float distance) const;

    // The volumes the worker is inside, from their entries and leaves.
    engine::ObjectRef brickVolume_, siteVolume_;
    // Under way: loads being taken (over more than one step) and lays holding the worker still.
    int takes_ = 0, layPauses_ = 0;

    engine::GameObject* Model() const { return Object().Child(0); }
    engine::GameObject* CarryHolder() const { return Object().Child(1); }
    engine::GameObject* StackAnchor() const { return Object().Child(2); }
    engine::GameObject* SmokeObject() const {
        engine::GameObject* model = Model();
        return model ? model->Child(1) : nullptr;
    }
    // A laid brick's money, half a second after its lay (when its turn onto the building is done). Takes
    // what it needs by value: the worker, and the brick itself, may be gone by then.
    static void PayOut(engine::Scene& scene, engine::ObjectRef site, engine::Ref<engine::Camera> camera,
                       engine::Ref<engine::Text> moneyLabel);
};

}  // namespace brick
