#include "game/progression/upgrade_manager.h"

#include <algorithm>

#include "engine/anim/animator.h"
#include "engine/core/format.h"
#include "engine/nav/nav_agent.h"
#include "engine/render/scene_components.h"
#include "engine/sdk/sdk.h"
#include "game/state/building_stage.h"
#include "game/state/event_manager.h"
#include "game/state/save_manager.h"
#include "game/workers/worker_manager.h"

namespace brick {

namespace {

using engine::GameObject;
using engine::ObjectRef;
using WorkerList = std::vector<ObjectRef>;

const glm::quat kIdentity{1.0f, 0.0f, 0.0f, 0.0f};

// One worker tier as the game manager and the record hold it, lowest first.
struct Tier {
    float GameData::*count;
    ObjectRef GameManager::*pre;
    ObjectRef GameManager::*parent;
    WorkerList GameManager::*list;
};
constexpr Tier kTiers[5] = {
    {&GameData::worker, &GameManager::workerPre, &GameManager::workersParent, &GameManager::workersList},
    {&GameData::worker2, &GameManager::worker2Pre, &GameManager::workers2Parent, &GameManager::workers2List},
    {&GameData::worker25, &GameManager::worker25Pre, &GameManager::workers25Parent, &GameManager::workers25List},
    {&GameData::worker3, &GameManager::worker3Pre, &GameManager::workers3Parent, &GameManager::workers3List},
    {&GameData::worker4, &GameManager::worker4Pre, &GameManager::workers4Parent, &GameManager::workers4List},
};

// A price step: 25 below a price of 50, 50 from there on.
float PriceStep(float paid) { return paid < 50.0f ? 25.0f : 50.0f; }

// The place a newly placed worker gets: brick target (n mod 12) + 1, the remainder taken as 0..11.
int BrickTargetIndex(int32_t n) { return (n % 12 + 12) % 12 + 1; }

// A panel button: interactable and its animation flag follow the condition, every frame.
void SetButton(const engine::Ref<engine::Button>& ref, std::string_view parameter, bool on) {
    engine::Button* button = ref.Get();
    if (!button) return;
    button->interactable = on;
    if (auto* anim = button->Object().GetComponent<engine::Animator>()) anim->SetBool(parameter, on);
}

void SetText(const engine::Ref<engine::Text>& ref, std::string text) {
    if (engine::Text* label = ref.Get()) label->text = std::move(text);
}

// The worker model's animation controller: child 0 of the worker's child 0.
engine::Animator* WorkerAnimator(const GameObject& worker) {
    if (worker.ChildCount() < 1 || worker.Child(0)->ChildCount() < 1) return nullptr;
    return worker.Child(0)->Child(0)->GetComponent<engine::Animator>();
}

engine::Button* ButtonOf(const ObjectRef& object) {
    return object ? object->GetComponent<engine::Button>() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- references by number

ObjectRef& UpgradeManager::Target(int k) {
    ObjectRef* targets[12] = {&target1, &target2, &target3, &target4,  &target5,  &target6,
                              &target7, &target8, &target9, &target10, &target11, &target12};
    return *targets[(k >= 1 && k <= 12 ? k : 12) - 1];
}

ObjectRef& UpgradeManager::Building(int stage) {
    ObjectRef* buildings[5] = {&building1, &building2, &building3, &building4, &building5};
    return *buildings[(stage >= 1 && stage <= 5 ? stage : 5) - 1];
}

// ---------------------------------------------------------------- set-up

void UpgradeManager::OnCreate() {
    // Remember where each finished building stands, to give it back after it has ridden away.
    for (int stage = 1; stage <= 5; ++stage) {
        const GameObject* b = Building(stage).Get();
        if (!b) continue;
        Home& h = homes_[size_t(stage - 1)];
        h.parent = b->Parent();
        h.localPosition = b->LocalPosition();
        h.localRotation = b->LocalRotation();
        h.localScale = b->LocalScale();
        if (b->ChildCount() > 1) h.child1Scale = b->Child(1)->LocalScale();
    }
    ShowStage();
}

void UpgradeManager::ShowStage() {
    GameManager& gm = *manager;
    // 1. The stage of the saved level; none for a negative remainder.
    const std::optional<int> stage = StageOfLevel(gm.data->sellIndex);
    if (!stage) return;
    // 2. Its site objects on, its picture beside the progress bar.
    if (GameObject* elements = gm.BuildingElements(*stage).Get()) elements->SetActive(true);
    SetStagePicture(*stage);
}

void UpgradeManager::SetStagePicture(int stage) {
    GameObject* bar = slider.Get();
    GameObject* holder = bar ? bar->Parent() : nullptr;
    if (!holder || holder->ChildCount() < 3) return;
    if (auto* image = holder->Child(2)->GetComponent<engine::Image>()) image->picture = StagePictureName(stage);
}

void UpgradeManager::OnStart() {
    GameManager& gm = *manager;
    GameData& d = *gm.data;
    // 1. Report the level.
    engine::PublisherSdk::Get().LevelStarted(d.sellIndex);
    // 2. The active stage's building site: only that stage's site objects are active now.
    gm.buildingManager = GetScene().FindWithTag("BuildingArea");
    buildTarget = gm.buildingManager;
    // 3. Price labels.
    SetText(workerMoneyText, engine::FormatPlain(d.workerMoney));
    SetText(mergeMoneyText, engine::FormatPlain(d.mergeMoney));
    SetText(incomeMoneyText, engine::FormatPlain(d.incomeMoney));
    // 4. The saved crew, tier by tier; a count of 2.5 places three, zero or less places none.
    for (const Tier& tier : kTiers) {
        for (int i = 0; float(i) < d.*tier.count; ++i)
            StartInstantiate(Target(BrickTargetIndex(workerNumber)), gm.*tier.pre, gm.*tier.parent, gm.*tier.list);
    }
}

void UpgradeManager::StartInstantiate(ObjectRef target, ObjectRef newWorker, ObjectRef parent, WorkerList& workerList) {
    GameObject* pre = newWorker.Get();
    if (!pre) return;
    // 1. The copy starts with the targets written on the template.
    if (auto* w = pre->GetComponent<WorkerManager>()) {
        w->buildingTarget = buildTarget;
        w->brickTarget = target;
    }
    // 2. x first, then z, each one of -3..2.
    engine::Random& rng = GetScene().Rng();
    const int x = rng.Range(-3, 3);
    const int z = rng.Range(-3, 3);
    // 3. A world position near the origin; the worker walks to its brick target by itself.
    GameObject& worker = GetScene().Instantiate(*pre, glm::vec3(float(x), 0.0f, float(z)), kIdentity, parent.Get());
    // 4-5.
    workerList.push_back(&worker);
    ++workerNumber;
}

void UpgradeManager::WorkersTarget(ObjectRef workersParent) {
    GameObject* parent = workersParent.Get();
    if (!parent) return;
    const ObjectRef site = manager->buildingManager;
    for (int i = 0; i < parent->ChildCount(); ++i) {
        GameObject* worker = parent->Child(i);
        auto* w = worker->GetComponent<WorkerManager>();
        // 1. The new building site.
        if (w) w->buildingTarget = site;
        // 2. Loaded workers go to the site, empty-handed ones to their brick spot.
        auto* agent = worker->GetComponent<engine::NavAgent>();
        if (w && agent) {
            const bool carrying = worker->ChildCount() > 1 && worker->Child(1)->ChildCount() >= 1;
            if (GameObject* dest = carrying ? w->buildingTarget.Get() : w->brickTarget.Get())
                agent->SetDestination(dest->Position());
        }
        // 3. Walking again.
        if (auto* anim = WorkerAnimator(*worker)) anim->SetBool("isIdle", false);
    }
}

// ---------------------------------------------------------------- panel

bool UpgradeManager::CanMerge() const {
    const GameManager& gm = *manager;
    const GameData& d = *gm.data;
    // worker4 is the top tier and never merges.
    return d.totalMoney >= d.mergeMoney && !gm.isMerge && !gm.isSell &&
           (d.worker >= 3.0f || d.worker2 >= 3.0f || d.worker25 >= 3.0f || d.worker3 >= 3.0f);
}

bool UpgradeManager::CanHire() const {
    const GameManager& gm = *manager;
    const GameData& d = *gm.data;
    // A damaged save's negative count is no worker and makes no room for one under the limit of twelve.
    const auto workers = [](float count) { return std::max(count, 0.0f); };
    const float crew = workers(d.worker) + workers(d.worker2) + workers(d.worker25) + workers(d.worker3) +
                       workers(d.worker4);
    return d.totalMoney >= d.workerMoney && !gm.isSell && crew < 12.0f;
}

bool UpgradeManager::CanRaiseIncome() const {
    const GameData& d = *manager->data;
    return d.totalMoney >= d.incomeMoney && !manager->isSell;
}

void UpgradeManager::OnFrame() {
    // Buttons, every frame, in this order.
    SetButton(mergeButton, "isMerge", CanMerge());
    SetButton(buyWorkerButton, "isWorker", CanHire());
    SetButton(incomeButton, "isIncome", CanRaiseIncome());

    // Building-complete check, whatever isSell says: repeats every frame until the sale resets the count.
    int stage = 0;
    if (BuildingComplete(stage)) {
        SellIndexUpdate();
        if (GameObject* b = Building(stage).Get()) b->SetActive(true);
    }
}

bool UpgradeManager::BuildingComplete(int& stage) const {
    const GameData& d = *manager->data;
    const std::optional<int> s = StageOfLevel(d.sellIndex);
    if (!s) return false;
    stage = *s;
    return d.brickPointIndex >= StageBrickTotal(*s);
}

// Each press checks again what the button shows: the buttons are set once a frame, and several presses
// can land in one frame (a replay, a fast double tap), each of which would otherwise pay and hire on the
// money or the room the first one used.
void UpgradeManager::BuyWorker() {
    if (!CanHire()) return;
    SelectTarget(Target(BrickTargetIndex(workerNumber)));
}

void UpgradeManager::SelectTarget(ObjectRef target) {
    GameManager& gm = *manager;
    GameData& d = *gm.data;
    // 1. A hire always adds a worker2.
    GameObject* pre = gm.worker2Pre.Get();
    if (!pre || !target) return;
    auto* w = pre->GetComponent<WorkerManager>();
    // 2-4.
    if (w) w->buildingTarget = buildTarget;
    ++workerNumber;
    if (w) w->brickTarget = target;
    // 5-7. Placed on its brick target, under the tier's parent.
    GameObject& worker = GetScene().Instantiate(*pre, target->Position(), kIdentity, gm.workers2Parent.Get());
    gm.workers2List.push_back(&worker);
    d.worker2 += 1.0f;
    // 8. Pay the current price, then raise it.
    const float p = d.workerMoney;
    d.totalMoney -= p;
    d.workerMoney += PriceStep(p);
    // 9.
    SetText(workerMoneyText, engine::FormatPlain(d.workerMoney));
    SetText(totalMoneyText, manager->MoneyText());
}

void UpgradeManager::IncreaseIncome() {
    if (!CanRaiseIncome()) return;
    GameData& d = *manager->data;
    d.income += 0.1f;
    const float q = d.incomeMoney;
    d.totalMoney -= q;
    d.incomeMoney += PriceStep(q);
    SetText(incomeMoneyText, engine::FormatPlain(d.incomeMoney));
    SetText(totalMoneyText, manager->MoneyText());
}

void UpgradeManager::ShowSettings() { engine::PublisherSdk::Get().ShowSettings(); }

// ---------------------------------------------------------------- merge

void UpgradeManager::Merge() {
    // 0. A press the panel would refuse changes nothing.
    if (!CanMerge()) return;
    // 1. Always, also when no merge follows: three workers become one.
    workerNumber -= 2;
    // 2. The first tier below the top with three or more.
    GameManager& gm = *manager;
    GameData& d = *gm.data;
    int from = -1;
    for (int t = 0; t < 4 && from < 0; ++t)
        if (d.*kTiers[t].count >= 3.0f) from = t;
    if (from < 0) return;
    const Tier& a = kTiers[from];
    const Tier& b = kTiers[from + 1];
    // 3. The brick target of the last worker left after the merge; a negative remainder chooses none.
    const int32_t r = workerNumber % 12;
    if (r < 0) return;
    ObjectRef target = Target(r == 0 ? 12 : r);
    if (!target) return;
    // 4-5.
    MergeWait(target, target->Position(), d.*a.count, d.*b.count, gm.*a.list, gm.*b.list, gm.*b.pre, gm.*a.parent,
              gm.*b.parent);
}

void UpgradeManager::MergeWait(ObjectRef target, glm::vec3 mergePoint, float& firstWorkerint, float& secondWorkerint,
                               WorkerList& firstWorkerList, WorkerList& secondWorkerList, ObjectRef secondWorkerPre,
                               ObjectRef firstWorkerParent, ObjectRef secondWorkerParent) {
    GameManager& gm = *manager;
    GameData& d = *gm.data;
    // 1.
    MergeContext context{this,          mergePoint,         secondWorkerPre, target, firstWorkerParent,
                         &firstWorkerList, secondWorkerParent, &secondWorkerList, {}};
    // 2-3. The counts change at once, so a save during the second already holds the new crew.
    gm.isMerge = true;
    firstWorkerint -= 3.0f;
    secondWorkerint += 1.0f;
    // 4. The price paid is the one before the rise.
    const float p = d.mergeMoney;
    d.totalMoney -= p;
    d.mergeMoney += PriceStep(p);
    // 5.
    SetText(mergeMoneyText, engine::FormatPlain(d.mergeMoney));
    SetText(totalMoneyText, manager->MoneyText());
    // 6. Draw the tier's last three workers together (the list is shortened only at the completion).
    engine::TweenSystem& tweens = GetScene().Tweens();
    GameObject* parent = firstWorkerParent.Get();
    if (!parent) return;
    const int count = int(firstWorkerList.size());
    for (int i = count - 1; i > count - 4; --i) {
        if (i < 0 || i >= parent->ChildCount()) continue;
        GameObject* worker = parent->Child(i);
        tweens.Move(*worker, mergePoint, 1.0f);
        context.gatheredWorkers.push_back(worker);
    }
    // 7. A still move of the parent itself times the completion one second from now.
    tweens.Move(*parent, parent->Position(), 1.0f).OnComplete([context]() mutable { context.CompleteMerge(); });
}

void MergeContext::CompleteMerge() {
    UpgradeManager* um = upgradeManager.Get();
    if (!um) return;
    engine::Scene& scene = um->GetScene();
    // 1.
    um->manager->isMerge = false;
    // 2. The burst plays and removes itself.
    if (GameObject* fx = scene.LoadTemplate("ExplosionRoundFire")) scene.Instantiate(*fx, mergePoint, kIdentity);
    // 3. The new worker starts with these targets.
    GameObject* pre = secondWorkerPre.Get();
    if (pre) {
        if (auto* w = pre->GetComponent<WorkerManager>()) {
            w->buildingTarget = um->buildTarget;
            w->brickTarget = target;
        }
    }
    // 4. Three times: remove one of the gathered workers and the tier list's last entry.
    GameObject* parent = firstWorkerParent.Get();
    for (size_t k = 0; k < 3; ++k) {
        if (!parent || parent->ChildCount() < 1) continue;
        if (k < gatheredWorkers.size()) scene.Destroy(gatheredWorkers[k].Get());
        if (firstWorkerList && !firstWorkerList->empty()) firstWorkerList->pop_back();
    }
    // 5-6. The new worker at the merge point, under the next tier's parent.
    if (pre) {
        GameObject& worker = scene.Instantiate(*pre, mergePoint, kIdentity, secondWorkerParent.Get());
        if (secondWorkerList) secondWorkerList->push_back(&worker);
    }
}

// ---------------------------------------------------------------- end of a level

void UpgradeManager::SellIndexUpdate() {
    GameManager& gm = *manager;
    // 1. The crew stands still where it is.
    for (const Tier& tier : kTiers) {
        GameObject* parent = (gm.*tier.parent).Get();
        if (!parent) continue;
        for (int i = 0; i < parent->ChildCount(); ++i) {
            GameObject* worker = parent->Child(i);
            if (auto* agent = worker->GetComponent<engine::NavAgent>()) agent->SetDestination(worker->Position());
            if (auto* anim = WorkerAnimator(*worker)) anim->SetBool("isIdle", true);
        }
    }
    // 2-3.
    if (GameObject* button = sellButton.Get()) button->SetActive(true);
    gm.speed = 0.0f;
    gm.acceleration = 0.0f;
    gm.isSell = true;
    GameObject* site = gm.buildingManager.Get();
    if (!site) return;
    // 4. Clear the site's children but the last; removals land at the end of the frame, so the count holds.
    const int children = site->ChildCount();
    for (int i = 0; i < children - 1; ++i) GetScene().Destroy(site->Child(i));
    // 5. Hide the site's marker mesh.
    GameObject* siteParent = site->Parent();
    if (siteParent && siteParent->ChildCount() > 3)
        if (auto* mesh = siteParent->Child(3)->GetComponent<engine::MeshRenderer>()) mesh->SetEnabled(false);
}

void UpgradeManager::Sell() {
    // No save from the press until the next level is booked: a restart in between would find the old
    // building complete with part of its reward already paid.
    SaveManager::SetSavesHeld(true);
    GetScene().StartRoutine(*this, SellWait());
}

engine::Routine UpgradeManager::SellWait() {
    engine::Scene& scene = GetScene();
    engine::TweenSystem& tweens = scene.Tweens();

    // 1. (t = 0) The truck drives up; the sell button is locked.
    ObjectRef truck = &scene.Instantiate(*Truck, Truck->Position(), Truck->Rotation());
    tweens.Move(*truck, truckPosition->Position(), 4.0f).SetEase(engine::Ease::OutCubic);
    if (engine::Button* button = ButtonOf(sellButton)) button->interactable = false;
    co_await engine::Wait(0.3f);

    // 2. (t = 0.3) Money burst, and the bills on the canvas.
    if (GameObject* blast = scene.LoadTemplate("DollarbillBlast"))
        scene.Instantiate(*blast, buildingManager->Position() + glm::vec3(-2.0f, 7.0f, -3.0f), kIdentity);
    GameObject* canvas = scene.FindWithTag("Canvas");
    Object().SetLocalPosition(glm::vec3(0.0f));
    ObjectRef bills;
    if (GameObject* moneysTemplate = scene.LoadTemplate("Moneys"))
        bills = &scene.Instantiate(*moneysTemplate, glm::vec3(0.0f), kIdentity, canvas);
    co_await engine::Wait(0.5f);

    // 3. (t = 0.8) Seven bills, one every 0.2 s; each pays on arrival 0.5 s later.
    int32_t i = 0;
    do {
        if (bills && i < bills->ChildCount() && targetMoney) {
            const engine::Ref<UpgradeManager> self(this);
            tweens.Move(*bills->Child(i), targetMoney->Position(), 0.5f)
                .SetEase(engine::Ease::OutCubic)
                .OnComplete([self] {
                    if (UpgradeManager* m = self.Get()) m->AddSellMoney();
                });
        }
        co_await engine::Wait(0.2f);
        ++i;
    } while (i < 7);
    co_await engine::Wait(0.8f);

    // 4. (t = 3.0) The building goes onto the truck and the level advances; the next stage's picture.
    scene.Destroy(bills.Get());
    GameManager& gm = *manager;
    const std::optional<int> sold = StageOfLevel(gm.data->sellIndex);
    if (sold) {
        const int next = *sold == 5 ? 3 : *sold + 1;
        GameObject* loadPoint = truck && truck->ChildCount() > 1 ? truck->Child(1) : nullptr;
        scene.StartRoutine(*this, NewBuilding(Building(*sold), loadPoint, gm.BuildingElements(*sold),
                                              gm.BuildingElements(next)));
        SetStagePicture(next);
    } else {
        SaveManager::SetSavesHeld(false);  // nothing to book: don't keep saves back for ever
    }
    co_await engine::Wait(1.7f);

    // 5. (t = 4.7) The truck drives off; the crew goes back to work on the new site.
    if (truck) {
        tweens.Move(*truck, truckFinalPosition->Position(), 4.0f).SetEase(engine::Ease::InCubic);
        scene.Destroy(truck.Get(), 4.0f);
    }
    gm.buildingManager = scene.FindWithTag("BuildingArea");
    buildTarget = gm.buildingManager;
    gm.isSell = false;
    gm.speed = 4.0f;
    if (GameObject* button = sellButton.Get()) {
        button->SetActive(false);
        if (auto* b = button->GetComponent<engine::Button>()) b->interactable = true;
    }
    WorkersTarget(gm.workersParent);
    WorkersTarget(gm.workers2Parent);
    WorkersTarget(gm.workers25Parent);
    WorkersTarget(gm.workers3Parent);
    WorkersTarget(gm.workers4Parent);

    // (t = 8.7) The truck goes in this frame's destruction, after routines: take the building off first
    // and give it back, hidden, for the stage's next use.
    if (!sold) co_return;
    co_await engine::Wait(4.0f);
    ReturnBuilding(*sold);
}

void UpgradeManager::AddSellMoney() {
    // 1. The money display bounces (x shrinks as y and z grow).
    if (GameObject* target = targetMoney.Get())
        GetScene().Tweens().PunchScale(*target, glm::vec3(-1.5f, 1.5f, 1.5f), 0.2f);
    // 2. One bill of the level being sold.
    GameData& d = *manager->data;
    if (const std::optional<float> bill = MoneyPerBill(d.sellIndex)) d.totalMoney += *bill;
    // 3.
    SetText(totalMoneyText, manager->MoneyText());
}

engine::Routine UpgradeManager::NewBuilding(ObjectRef building, ObjectRef buildingPosition,
                                            ObjectRef firstBuildingElements, ObjectRef secondBuildingElements) {
    engine::TweenSystem& tweens = GetScene().Tweens();
    engine::PublisherSdk& sdk = engine::PublisherSdk::Get();
    GameData& d = *manager->data;

    // 1. The finished building shrinks its scaffold, jumps onto the truck, spins and bounces.
    if (GameObject* b = building.Get()) {
        if (b->ChildCount() > 1) tweens.Scale(*b->Child(1), glm::vec3(0.0f), 0.5f);
        EventManager::Broadcast(GameEvent::OnBuildingJump);
        const glm::vec3 load = buildingPosition ? buildingPosition->Position() : b->Position();
        tweens.Jump(*b, load, 10.0f, 1, 2.0f);
        // One whole turn: 360 is the same angle as 0, so the shorter way would not turn at all.
        tweens.Rotate(*b, glm::vec3(0.0f, 360.0f, 0.0f), 0.5f, engine::RotateMode::Full).SetDelay(0.7f);
        // Up to its start + 1.5 in the first swing, then a bounce that halves each swing and barely
        // dips below the start (to 0.85 of it), so the house swells and settles but never flickers
        // through nothing.
        tweens.PunchScale(*b, glm::vec3(1.5f), 3.0f, 6, 0.2f).SetSwingDecay(0.5f).SetDelay(0.7f);
        // Rides away with the truck.
        if (buildingPosition) b->SetParent(buildingPosition->Parent(), true);
    } else {
        EventManager::Broadcast(GameEvent::OnBuildingJump);
    }
    // The level is booked: finished, next, started; saves may go on from here.
    sdk.LevelFinished(true, 0);
    CountUp(d.sellIndex);
    sdk.LevelStarted(d.sellIndex);
    SaveManager::SetSavesHeld(false);
    d.brickPointIndex = 0;
    co_await engine::Wait(1.0f);

    // 2. (t = 4.0) Swap the site objects; empty bar; the old site's marker mesh back for its next use.
    if (GameObject* next = secondBuildingElements.Get()) next->SetActive(true);
    if (GameObject* old = firstBuildingElements.Get()) old->SetActive(false);
    if (GameObject* bar = slider.Get())
        if (auto* image = bar->GetComponent<engine::Image>()) image->fillAmount = 0.0f;
    GameObject* site = manager->buildingManager.Get();
    GameObject* siteParent = site ? site->Parent() : nullptr;
    if (siteParent && siteParent->ChildCount() > 3)
        if (auto* mesh = siteParent->Child(3)->GetComponent<engine::MeshRenderer>()) mesh->SetEnabled(true);
}

void UpgradeManager::ReturnBuilding(int stage) {
    GameObject* b = Building(stage).Get();
    if (!b) return;
    const Home& h = homes_[size_t(stage - 1)];
    b->SetActive(false);
    b->SetParent(h.parent.Get(), false);
    b->SetLocalPosition(h.localPosition);
    b->SetLocalRotation(h.localRotation);
    b->SetLocalScale(h.localScale);
    if (b->ChildCount() > 1) b->Child(1)->SetLocalScale(h.child1Scale);
}

}  // namespace brick
