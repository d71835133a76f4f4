#include "game/workers/worker_manager.h"

#include <algorithm>
#include <optional>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "game/site/brick_manager.h"
#include "game/site/building_manager.h"
#include "game/state/building_stage.h"
#include "game/state/event_manager.h"
#include "game/state/game_manager.h"
#include "game/workers/worker_tier.h"

namespace brick {

namespace {

// The bricks of the running level's building; nothing when the level has no stage.
std::optional<int> StageTotal(const GameData& d) {
    const std::optional<int> stage = StageOfLevel(d.sellIndex);
    if (!stage) return std::nullopt;
    return StageBrickTotal(*stage);
}

engine::Image* SliderImage(const engine::ObjectRef& slider) {
    engine::GameObject* o = slider.Get();
    return o ? o->GetComponent<engine::Image>() : nullptr;
}

// Scene content that a worker cannot do without; said once per run, not once per worker.
void LogMissingOnce(bool& said, const char* what) {
    if (said) return;
    said = true;
    engine::Log("worker set-up: {} missing", what);
}

}  // namespace

// ------------------------------------------------------------------ hooks

void WorkerManager::OnCreate() {
    static bool saidCanvas = false, saidSlider = false, saidCamera = false, saidAgent = false;
    engine::Scene& scene = GetScene();
    // 1. The interface.
    slider = scene.Find("Slider");
    mainCanvas = scene.Find("Canvas");
    if (!slider) LogMissingOnce(saidSlider, "\"Slider\"");
    // 2. The money label: child 1 of the canvas's child 7.
    engine::GameObject* canvas = mainCanvas.Get();
    engine::GameObject* group = canvas ? canvas->Child(7) : nullptr;
    engine::GameObject* label = group ? group->Child(1) : nullptr;
    totalMoneyText = label ? label->GetComponent<engine::Text>() : nullptr;
    if (!totalMoneyText) LogMissingOnce(saidCanvas, "the money label of \"Canvas\"");
    // 3. The main camera and our own agent.
    engine::GameObject* camObject = scene.FindWithTag("MainCamera");
    cam = camObject ? camObject->GetComponent<engine::Camera>() : nullptr;
    if (!cam) LogMissingOnce(saidCamera, "the main camera");
    Agent = Object().GetComponent<engine::NavAgent>();
    if (!Agent) LogMissingOnce(saidAgent, "the navigation agent");
}

void WorkerManager::OnStart() {
    GameManager* gm = GameManager::instance;
    GameData* record = data ? data : (gm ? gm->data : nullptr);
    if (!gm || !record) return;
    engine::Scene& scene = GetScene();
    // 1. The money as it stands.
    if (auto* t = totalMoneyText.Get()) t->text = gm->MoneyText();
    // 2. Off to our spot at the truck.
    if (Agent && brickTarget) Agent->SetDestination(brickTarget->Position());
    // 3. Re-targeting and the trim.
    scene.InvokeRepeating(*this, [this] { targetControl(); }, 0.1f, 0.1f);
    // 4. The animation.
    engine::GameObject* model = Model();
    engine::GameObject* animObject = model ? model->Child(0) : nullptr;
    anim = animObject ? animObject->GetComponent<engine::Animator>() : nullptr;
    if (anim) anim->speed = gm->animSpeed;
    // 5. The progress bar from the saved count.
    if (const std::optional<int> total = StageTotal(*record))
        if (engine::Image* img = SliderImage(slider)) img->fillAmount = float(record->brickPointIndex) / float(*total);
}

void WorkerManager::OnFrame() {
    GameManager* gm = GameManager::instance;
    if (!gm) return;
    // 1. Bricks destroyed elsewhere drop out of the load.
    std::erase_if(carryingBricks, [](const engine::ObjectRef& b) { return !b; });
    // 2. The crew's shared movement values.
    if (Agent) {
        Agent->SetSpeed(gm->speed);
        Agent->SetAcceleration(gm->acceleration);
    }
    // 3. A frozen animation (a lay) stays frozen until the lay releases it.
    if (anim && anim->speed != 0.0f) anim->speed = gm->animSpeed;
    // 4. Smoke at the fastest speed levels only. The effect is looked up once it is there and kept:
    //    a type search every frame of every worker adds up.
    engine::ParticleEffect* effect = smoke.Get();
    if (!effect || &effect->Object() != SmokeObject()) {
        engine::GameObject* smokeObject = SmokeObject();
        effect = smokeObject ? smokeObject->GetComponent<engine::ParticleEffect>() : nullptr;
        smoke = effect;
    }
    if (effect && Agent) {
        if (Agent->Speed() > 6.0f)
            effect->Play();
        else
            effect->Stop();
    }
    // 5. A sale: a worker that is laying away from the truck drops what it carries.
    if (gm->isSell && Put && !isTake) {
        if (engine::GameObject* holder = CarryHolder())
            for (int i = 0; i < holder->ChildCount(); ++i) GetScene().Destroy(holder->Child(i));
        carryingBricks.clear();
    }
}

void WorkerManager::OnDisable() {
    // Switching the worker's object off ends its routines before they finish: nothing is under way.
    if (!Object().ActiveInHierarchy()) takes_ = layPauses_ = 0;
}

void WorkerManager::targetControl() {
    GameManager* gm = GameManager::instance;
    if (!gm) return;
    // 1. The building of the running level.
    buildingTarget = gm->buildingManager;
    // 2. Capacity trim: the earliest bricks beyond the tier's capacity go.
    const WorkerTier tier = TierOf(Object());
    if (tier == WorkerTier::None) return;
    const int capacity = TierInfo(tier).capacity;
    engine::GameObject* holder = CarryHolder();
    if (capacity > 0 && holder) {
        const int n = holder->ChildCount();
        for (int i = 0; i < n - capacity; ++i) GetScene().Destroy(holder->Child(i));
    }
    // 3. A loop that has stalled goes on.
    ResumeStalledLoop(*gm);
}

void WorkerManager::ResumeStalledLoop(const GameManager& gm) {
    // A stage switched off takes its volume with it, and no leave is reported then.
    if (siteVolume_ && !siteVolume_->ActiveInHierarchy()) siteVolume_ = {};
    // Whatever is under way sends the worker on by itself: a laying sequence, a lay's pause, a load
    // being taken. During a sale the crew stands, and the sale sends it on.
    if (Put || layPauses_ > 0 || takes_ > 0 || gm.isSell) return;
    const bool walking = Agent && Agent->HasPath();
    // 1. In the truck's volume, not off to the site, and come to its spot (stopped, or in the crowd
    //    at it): take a load. It goes on top of whatever the hands still hold, and the trim cuts that
    //    back. (A worker that laid where the two volumes meet walks back to its spot inside the truck's.)
    //    Without a building to carry it to (a level with no stage) nothing is taken.
    if (isTake && brickVolume_) {
        if (buildingTarget && !HeadedFor(buildingTarget) && (!walking || Near(brickTarget, 2.0f)))
            GetScene().StartRoutine(*this, TakeBrickWait(brickVolume_));
        return;
    }
    // 2. A load, in the site's volume, and come to the site (stopped, or in the crowd before it): lay
    //    it. One that took its load where the volumes meet lays at the site, not from the truck.
    if (!carryingBricks.empty()) {
        if (siteVolume_ && (!walking || Near(buildingTarget, 2.0f)))
            GetScene().StartRoutine(*this, PutBrickWait(siteVolume_));
        return;
    }
    // 3. Nothing to lay, and standing outside the truck's volume: back to the truck. (A laying sequence
    //    that ends while the worker is taking its next load drops that load from the list; the bricks
    //    stay in the hands until the next load goes on top.)
    if (!walking && Agent && brickTarget) Agent->SetDestination(brickTarget->Position());
}

bool WorkerManager::Near(const engine::ObjectRef& place, float distance) const {
    const engine::GameObject* p = place.Get();
    if (!p) return false;
    const glm::vec3 d = Object().Position() - p->Position();
    return glm::length(glm::vec2(d.x, d.z)) < distance;
}

bool WorkerManager::HeadedFor(const engine::ObjectRef& place) const {
    const engine::GameObject* p = place.Get();
    if (!p || !Agent || !Agent->HasPath()) return false;
    const glm::vec3 d = Agent->Destination() - p->Position();
    return glm::length(glm::vec2(d.x, d.z)) < 0.5f;
}

void WorkerManager::OnTriggerEnter(engine::Collider& other) {
    engine::GameObject& o = other.Object();
    // Every entry starts a sequence of its own; they do not exclude one another.
    if (o.CompareTag("BrickArea")) {
        isTake = true;
        brickVolume_ = &o;
        GetScene().StartRoutine(*this, TakeBrickWait(&o));
    } else if (o.CompareTag("BuildingArea")) {
        siteVolume_ = &o;
        GetScene().StartRoutine(*this, PutBrickWait(&o));
    }
}

void WorkerManager::OnTriggerExit(engine::Collider& other) {
    engine::GameObject& o = other.Object();
    if (o.CompareTag("BrickArea")) {
        isTake = false;
        brickVolume_ = {};
    } else if (siteVolume_.Get() == &o) {
        siteVolume_ = {};
    }
}

// ------------------------------------------------------------------ taking

engine::Routine WorkerManager::TakeBrickWait(engine::ObjectRef other) {
    // A load with no building to carry it to would only pile up in the hands: a first-tier worker is
    // never trimmed.
    if (!buildingTarget) co_return;
    switch (TierOf(Object())) {
        case WorkerTier::Worker: TakeBrick(other); break;
        case WorkerTier::Worker2:
            ++takes_;
            TakeBrick(other);
            co_await engine::Wait(0.01f);
            TakeBrick(other);
            co_await engine::Wait(0.01f);
            TakeBrick(other);
            --takes_;
            break;
        case WorkerTier::Worker25:
        case WorkerTier::Worker3:
        case WorkerTier::Worker4: GetScene().StartRoutine(*this, TakeBrickCar(other)); break;
        case WorkerTier::None: break;
    }
}

void WorkerManager::TakeBrick(engine::ObjectRef other) {
    engine::GameObject* area = other.Get();
    engine::GameObject* tmpl = area ? area->Child(0) : nullptr;
    engine::GameObject* holder = CarryHolder();
    engine::GameObject* anchor = StackAnchor();
    if (!tmpl || !holder || !anchor) return;
    engine::Scene& scene = GetScene();
    // 1-3. A copy exactly where the template stands, handed to the carry holder as it is.
    engine::GameObject& brick = scene.Instantiate(*tmpl, area);
    brick.SetParent(holder, true);
    carryingBricks.push_back(&brick);
    // 4-5. Onto the stack (the target is fixed now; then it rides along), with a springy pulse.
    scene.Tweens().Move(brick, anchor->Position(), 0.02f);
    scene.Tweens().PunchScale(brick, glm::vec3(2.0f), 0.5f);
    // 6. Off to the building from the first brick on.
    if (Agent && buildingTarget) Agent->SetDestination(buildingTarget->Position());
    // 7. The next brick goes on top.
    anchor->SetPosition(anchor->Position() + glm::vec3(0.0f, 0.2f, 0.0f));
}

engine::Routine WorkerManager::TakeBrickCar(engine::ObjectRef other) {
    engine::Scene& scene = GetScene();
    ++takes_;
    // The slot count is read again before every brick.
    for (int i = 0;; ++i) {
        engine::GameObject* anchor = StackAnchor();
        engine::GameObject* holder = CarryHolder();
        if (!anchor || !holder) break;
        if (i >= anchor->ChildCount()) {
            // The whole load is on: off to the building.
            if (Agent && buildingTarget) Agent->SetDestination(buildingTarget->Position());
            anchor->SetPosition(anchor->Position() + glm::vec3(0.0f, 0.2f, 0.0f));
            break;
        }
        engine::GameObject* area = other.Get();
        engine::GameObject* tmpl = area ? area->Child(0) : nullptr;
        if (!tmpl) break;
        engine::GameObject& brick = scene.Instantiate(*tmpl, area);
        brick.SetParentKeepingPosition(holder);
        brick.SetLocalEulerAngles({0.0f, 90.0f, 0.0f});
        carryingBricks.push_back(&brick);
        scene.Tweens().Move(brick, anchor->Child(i)->Position(), 0.02f);
        co_await engine::Wait(0.01f);
    }
    --takes_;
}

// ------------------------------------------------------------------ laying

engine::Routine WorkerManager::PutBrickWait(engine::ObjectRef other) {
    const WorkerTier tier = TierOf(Object());
    GameManager* gm = GameManager::instance;
    if (tier == WorkerTier::None || !gm) co_return;
    const WorkerTierInfo& info = TierInfo(tier);
    // 1. The flags: ours, and the crew's (shared, not counted).
    gm->isPut = true;
    Put = true;
    // 2. One lay routine per brick of a full load, the pace chosen afresh for every interval; more when
    //    the hands hold more (a first-tier worker that passed the truck twice carries two, and no trim
    //    cuts its load back): a brick the sequence did not lay would ride along unlisted for good.
    const int lays = std::max(info.load, int(carryingBricks.size()));
    for (int i = 0; i < lays; ++i) {
        GetScene().StartRoutine(*this, PutBrick(other, i));
        co_await engine::Wait(gm->speedCooldown > 1.4f ? info.fastInterval : info.normalInterval);
    }
    // 3. The load is done with; the objects themselves are not touched here.
    carryingBricks.clear();
    // 4. The top tier throws away leftovers, unless another sequence has already ended meanwhile.
    engine::GameObject* holder = CarryHolder();
    if (tier == WorkerTier::Worker4 && holder && holder->ChildCount() >= 1 && gm->isPut)
        for (int i = 0; i < holder->ChildCount(); ++i) GetScene().Destroy(holder->Child(i));
    // 5. The stack anchor back at rest, the flags down.
    if (engine::GameObject* anchor = StackAnchor()) anchor->SetLocalPosition(info.anchorRest);
    gm->isPut = false;
    Put = false;
}

engine::Routine WorkerManager::PutBrick(engine::ObjectRef other, int brickNumber) {
    const WorkerTier tier = TierOf(Object());
    GameManager* gm = GameManager::instance;
    if (tier == WorkerTier::None || !gm) co_return;
    const WorkerTierInfo& info = TierInfo(tier);
    GameData& d = *gm->data;
    engine::Scene& scene = GetScene();
    engine::GameObject* holder = CarryHolder();

    // Everything up to the pause is one step, so two lays never claim the same point.
    // 1. Guard: something to lay, no sale, and a first carried brick with its model.
    engine::GameObject* first = holder ? holder->Child(0) : nullptr;
    if (carryingBricks.empty() || gm->isSell || !first || first->ChildCount() < 1) co_return;
    // 2. Progress, before the point is claimed.
    if (const std::optional<int> total = StageTotal(d))
        if (engine::Image* img = SliderImage(slider))
            img->fillAmount = std::min(1.0f, img->fillAmount + 1.0f / float(*total));
    // 3. The brick and its point. Only a brick still in our hands: one that another sequence of ours has
    //    laid already stays on its point.
    engine::GameObject* site = other.Get();
    auto* building = site ? site->GetComponent<BuildingManager>() : nullptr;
    engine::GameObject* brick =
        brickNumber < int(carryingBricks.size()) ? carryingBricks[size_t(brickNumber)].Get() : nullptr;
    if (brick && brick->Parent() != holder) brick = nullptr;
    engine::GameObject* point = building && d.brickPointIndex >= 0 &&
                                        d.brickPointIndex < int(building->brickPoints.size())
                                    ? building->brickPoints[size_t(d.brickPointIndex)].Get()
                                    : nullptr;
    if (!brick || !point) co_return;
    // 4-7. Send it, claim the point.
    if (auto* bm = brick->GetComponent<BrickManager>()) bm->targetPos = point;
    scene.Tweens().Jump(*brick, point->Position(), 3.0f, 1, 1.0f);
    scene.Tweens().PunchScale(*brick, glm::vec3(2.0f), 2.0f);
    d.brickPointIndex += 1;
    // 8. The brick turns square to the building and joins it. It is the brick that jumps, not whichever
    //    brick is first in the holder: a brick left in the hands from an earlier trip would otherwise be
    //    dropped on the site where the worker stands while the jumping one stays in the hands and is
    //    dragged along after its jump, one more stray brick every trip.
    //    Its money comes when the turn is done, on a timer of its own rather than on the brick: a brick
    //    laid in the last half second of a building is cleared away with the site before its turn ends.
    //    Until then the money counts as under way (the save includes it).
    scene.Tweens().Rotate(*brick, {0.0f, 90.0f, 0.0f}, 0.5f);
    scene.Tweens().Delay(0.5f).OnComplete(
        [&scene, siteRef = other, camera = cam, label = totalMoneyText, due = gm->StartPayout()] {
            due->Settle();
            PayOut(scene, siteRef, camera, label);
        });
    brick->SetParent(site, true);
    // 9. Stand still while laying.
    if (Agent) Agent->ResetPath();
    if (anim) anim->speed = 0.0f;
    // 10. The pause, fast from 1.4 on.
    ++layPauses_;
    co_await engine::Wait(gm->speedCooldown >= 1.4f ? info.fastPause : info.normalPause);
    --layPauses_;
    // 11. Back to the truck; the next frame brings the animation up to the crew's speed.
    if (anim) anim->speed = 1.0f;
    if (Agent && brickTarget) Agent->SetDestination(brickTarget->Position());
}

void WorkerManager::PayOut(engine::Scene& scene, engine::ObjectRef site, engine::Ref<engine::Camera> camera,
                           engine::Ref<engine::Text> moneyLabel) {
    static bool saidTemplate = false;
    GameManager* gm = GameManager::instance;
    if (!gm) return;
    GameData& d = *gm->data;
    // 1-2. The template, and the point claimed last (this brick's own unless others followed quickly).
    engine::GameObject* tmpl = scene.LoadTemplate("money");
    engine::GameObject* siteObject = site.Get();
    auto* building = siteObject ? siteObject->GetComponent<BuildingManager>() : nullptr;
    const int index = d.brickPointIndex - 1;
    engine::GameObject* point =
        building && index >= 0 && index < int(building->brickPoints.size()) ? building->brickPoints[size_t(index)].Get()
                                                                           : nullptr;
    if (!point) return;
    // 3-4. The popup at the point, facing the player. Without its template the money still counts.
    engine::GameObject* moneyPre = nullptr;
    if (tmpl) {
        const glm::quat facing = camera ? camera->Object().Rotation() : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        moneyPre = &scene.Instantiate(*tmpl, point->Position(), facing);
        engine::GameObject* labelObject = moneyPre->Child(0);
        if (auto* t = labelObject ? labelObject->GetComponent<engine::Text>() : nullptr)
            t->text = "+" + engine::FormatFixed1(d.income) + "$";
    } else {
        LogMissingOnce(saidTemplate, "the \"money\" template");
    }
    // 5-7. The sound, the money, the label.
    EventManager::Broadcast(GameEvent::OnBrickSound);
    d.totalMoney += d.income;
    if (auto* t = moneyLabel.Get()) t->text = gm->MoneyText();
    // 8. The popup drifts up and a little aside, then shrinks away.
    if (!moneyPre) return;
    const float r1 = scene.Rng().Range(-1.0f, 1.0f);
    const float r2 = scene.Rng().Range(-1.0f, 1.0f);
    const engine::ObjectRef popup = moneyPre;
    scene.Tweens()
        .Move(*moneyPre, moneyPre->Position() + glm::vec3(r1, 2.0f, r2), 0.5f)
        .SetEase(engine::Ease::OutCubic)
        .OnComplete([&scene, popup] {
            engine::GameObject* p = popup.Get();
            if (!p) return;
            scene.Tweens().Scale(*p, glm::vec3(0.0f), 0.5f);
            scene.Destroy(p, 0.5f);
        });
}

}  // namespace brick
