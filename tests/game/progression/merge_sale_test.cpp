// Merging workers and ending a level: the tier and brick target of a merge, its completion a second later,
// the building-complete check, the sale's timeline and payout, the reports, the held saves, and the
// finished building given back for its stage's next use.
#include <gtest/gtest.h>

#include <limits>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/files.h"
#include "engine/core/format.h"
#include "game/state/building_stage.h"
#include "game/state/event_manager.h"
#include "tests/game/progression/upgrade_world.h"

namespace brick::test {
namespace {

int Restored(const float counts[5]) {
    int n = 0;
    for (int t = 0; t < 5; ++t)
        for (int i = 0; float(i) < counts[t]; ++i) ++n;
    return n;
}

GameData WithCounts(const float counts[5]) {
    GameData d = FreshRecord();
    d.totalMoney = 1000;
    d.worker = counts[0];
    d.worker2 = counts[1];
    d.worker25 = counts[2];
    d.worker3 = counts[3];
    d.worker4 = counts[4];
    return d;
}

float Count(const GameData& d, int tier) {
    const float v[] = {d.worker, d.worker2, d.worker25, d.worker3, d.worker4};
    return v[tier];
}

TEST(Merge, TakesTheFirstTierWithThreeAndTheBrickTargetOfTheLastWorkerLeft) {
    struct Case {
        const char* name;
        float counts[5];
        int32_t number;  // workerNumber before the press
        int from;        // -1: nothing merges
        int target;
    };
    const Case cases[] = {
        {"worker goes first, even beside five worker2", {3, 5, 0, 0, 0}, 8, 0, 6},
        {"worker2 once worker is below three", {2, 3, 0, 0, 0}, 5, 1, 3},
        {"worker25", {2, 2, 3, 0, 0}, 7, 2, 5},
        {"worker3; 3 becomes 1 and picks target1", {0, 0, 0, 3, 0}, 3, 3, 1},
        {"14 becomes 12 and picks target12", {3, 0, 0, 0, 0}, 14, 0, 12},
        {"13 becomes 11 and picks target11", {3, 0, 0, 0, 0}, 13, 0, 11},
        {"worker4 never merges: the button is off and the press does nothing", {0, 0, 0, 0, 5}, 5, -1, 0},
        {"a negative number after the lowering stops it", {3, 0, 0, 0, 0}, 1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpgradeWorld w(WithCounts(c.counts), {.workerNumber = c.number - Restored(c.counts)});
        w.Frames(1);
        ASSERT_EQ(w.um->workerNumber, c.number);
        std::vector<size_t> before;
        for (int t = 0; t < 5; ++t) before.push_back(w.Workers(t).size());

        const bool offered = w.um->mergeButton->interactable;
        w.um->Merge();
        // Lowered whatever follows, once the press is taken.
        EXPECT_EQ(w.um->workerNumber, offered ? c.number - 2 : c.number);
        if (c.from < 0) {
            EXPECT_FALSE(w.gm->isMerge);
            EXPECT_EQ(w.data.totalMoney, 1000.0f);
            for (int t = 0; t < 5; ++t) EXPECT_EQ(Count(w.data, t), c.counts[t]);
            continue;
        }
        // At the press: counts booked, price paid and raised, merge under way.
        EXPECT_TRUE(w.gm->isMerge);
        EXPECT_EQ(Count(w.data, c.from), c.counts[c.from] - 3.0f);
        EXPECT_EQ(Count(w.data, c.from + 1), c.counts[c.from + 1] + 1.0f);
        EXPECT_EQ(w.data.totalMoney, 975.0f);
        EXPECT_EQ(w.data.mergeMoney, 50.0f);
        EXPECT_EQ(w.um->mergeMoneyText->text, "50");
        EXPECT_EQ(w.um->totalMoneyText->text, "975.0");

        w.Frames(66);
        EXPECT_FALSE(w.gm->isMerge);
        EXPECT_EQ(w.Workers(c.from).size(), before[size_t(c.from)] - 3);
        EXPECT_EQ(w.TierList(c.from).size(), before[size_t(c.from)] - 3);
        const auto next = w.Workers(c.from + 1);
        ASSERT_EQ(next.size(), before[size_t(c.from + 1)] + 1);
        EXPECT_EQ(w.TierList(c.from + 1).size(), next.size());
        const engine::GameObject* target = w.um->Target(c.target).Get();
        EXPECT_EQ(next.back()->Position(), target->Position());
        EXPECT_EQ(UpgradeWorld::Worker(next.back()).brickTarget.Get(), target);
        EXPECT_EQ(UpgradeWorld::Worker(next.back()).buildingTarget.Get(), w.Site(1));
    }
}

TEST(Merge, CompletesOneSecondLaterRemovingTheThreeGatheredWorkers) {
    const float counts[5] = {4, 0, 0, 0, 0};
    UpgradeWorld w(WithCounts(counts));
    w.Frames(1);
    const auto crew = w.Workers(0);
    ASSERT_EQ(crew.size(), 4u);
    const engine::ObjectRef first = crew[0];
    const std::vector<engine::ObjectRef> gathered = {crew[1], crew[2], crew[3]};
    ASSERT_TRUE(w.um->mergeButton->Click());
    const double pressed = w.scene->Time();
    const glm::vec3 point = w.um->Target(2)->Position();  // 4 restored, lowered to 2
    std::vector<glm::vec3> from;
    for (const auto& g : gathered) from.push_back(g->Position());

    double done = -1;
    for (int i = 0; i < 90 && done < 0; ++i) {
        w.Frames(1);
        // The three walk in a straight line at an even pace: half way at half the second.
        if (i + 1 == 30) {
            for (size_t k = 0; k < 3; ++k)
                EXPECT_LT(glm::distance(gathered[k]->Position(), glm::mix(from[k], point, 0.5f)), 1e-3f) << k;
        }
        if (w.scene->Time() - pressed < 0.9) {
            // During the second: the merge button is off, the hire stays available.
            ASSERT_FALSE(w.um->mergeButton->interactable) << "frame " << i;
            ASSERT_TRUE(w.um->buyWorkerButton->interactable) << "frame " << i;
        }
        if (!w.gm->isMerge) done = w.scene->Time() - pressed;
        else
            for (const auto& g : gathered) ASSERT_TRUE(g) << "frame " << i;
    }
    EXPECT_NEAR(done, 1.0, 1.5 * kDt);
    EXPECT_TRUE(first);
    for (const auto& g : gathered) EXPECT_FALSE(g);
    EXPECT_EQ(w.Workers(0).size(), 1u);
    EXPECT_EQ(w.TierList(0).size(), 1u);
    EXPECT_EQ(w.data.worker, 1.0f);
    EXPECT_EQ(w.data.worker2, 1.0f);
    ASSERT_EQ(w.Workers(1).size(), 1u);
    EXPECT_EQ(w.Workers(1)[0]->Position(), point);
    EXPECT_EQ(w.CountNamed("ExplosionRoundFire"), 1);
    w.scene->ForEachObject([&](engine::GameObject& o) {
        if (o.Name() == "ExplosionRoundFire" && !o.IsAsset()) {
            EXPECT_EQ(o.Position(), point) << "the burst is where they met";
        }
    });
}

TEST(Merge, AWorkerHiredIntoTheTierDuringTheSecondKeepsWorking) {
    const float counts[5] = {0, 3, 0, 0, 0};
    UpgradeWorld w(WithCounts(counts));
    w.Frames(1);
    const auto crew = w.Workers(1);
    const std::vector<engine::ObjectRef> gathered(crew.begin(), crew.end());
    ASSERT_TRUE(w.um->mergeButton->Click());
    w.Frames(1);
    ASSERT_TRUE(w.um->buyWorkerButton->Click());
    const engine::ObjectRef hired = w.Workers(1).back();
    ASSERT_EQ(w.Workers(1).size(), 4u);
    w.Frames(66);
    ASSERT_FALSE(w.gm->isMerge);
    EXPECT_TRUE(hired);
    for (const auto& g : gathered) EXPECT_FALSE(g);
    EXPECT_EQ(w.Workers(1).size(), 1u);
    EXPECT_EQ(w.TierList(1).size(), 1u);  // 3 + 1 hired - 3 merged
    EXPECT_EQ(w.data.worker2, 1.0f);
    EXPECT_EQ(w.data.worker25, 1.0f);
    EXPECT_EQ(w.Workers(2).size(), 1u);
}

TEST(BuildingComplete, FiresFromTheStageBrickTotalOn) {
    struct Case {
        int32_t level, bricks;
        bool complete;
    };
    const Case cases[] = {{1, 404, false}, {1, 405, true},    {1, 900, true},   {2, 825, true},
                          {6, 1631, false}, {6, 1632, true},  {7, 4093, true},  {8, 5672, true},
                          {5, 5671, false}, {0, 5672, true},  {-1, 99999, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " with " + std::to_string(c.bricks));
        GameData d = FreshRecord();
        d.sellIndex = c.level;
        d.brickPointIndex = c.bricks;
        d.worker2 = 2;
        d.totalMoney = 1000;
        UpgradeWorld w(d);
        w.Frames(2);
        EXPECT_EQ(w.gm->isSell, c.complete);
        EXPECT_EQ(w.um->sellButton->ActiveSelf(), c.complete);
        if (c.level < 0) continue;
        const int stage = *StageOfLevel(c.level);
        EXPECT_EQ(w.um->Building(stage)->ActiveSelf(), c.complete);
        EXPECT_EQ(w.Site(stage)->ChildCount(), c.complete ? 1 : 3);
        EXPECT_EQ(w.SiteMarker(stage).Enabled(), !c.complete);
        if (!c.complete) continue;
        // The crew stands idle and the panel is off.
        EXPECT_EQ(w.gm->speed, 0.0f);
        EXPECT_EQ(w.gm->acceleration, 0.0f);
        for (engine::GameObject* wk : w.Workers(1)) EXPECT_TRUE(UpgradeWorld::WorkerAnim(wk).GetBool("isIdle"));
        EXPECT_FALSE(w.um->buyWorkerButton->interactable);
        EXPECT_FALSE(w.um->incomeButton->interactable);
        EXPECT_EQ(w.Site(stage)->Child(0)->Name(), "BrickPoints");
    }
}

// Notes when the building jumps onto the truck; listens for as long as it lives.
struct JumpListener {
    explicit JumpListener(engine::Scene& s) : scene(&s) {
        EventManager::AddHandler(GameEvent::OnBuildingJump, Callback::Bind<&JumpListener::OnJump>(this));
    }
    ~JumpListener() { EventManager::RemoveHandler(GameEvent::OnBuildingJump, Callback::Bind<&JumpListener::OnJump>(this)); }
    JumpListener(const JumpListener&) = delete;
    void OnJump() { at = scene->Time(); }
    engine::Scene* scene;
    double at = -1;
};

struct SaleCase {
    int32_t level;
    float bill;
    int sold, next;
};

void PrintTo(const SaleCase& c, std::ostream* os) { *os << "level " << c.level; }

class Sale : public ::testing::TestWithParam<SaleCase> {};

TEST_P(Sale, RunsOnItsTimelinePaysSevenBillsAndMovesToTheNextStage) {
    const SaleCase c = GetParam();
    GameData d = FreshRecord();
    d.sellIndex = c.level;
    d.totalMoney = 10;
    d.worker2 = 2;
    d.brickPointIndex = StageBrickTotal(c.sold) - 1;
    UpgradeWorld w(d, {.nav = true});
    JumpListener jump(*w.scene);
    w.Frames(2);
    ASSERT_FALSE(w.gm->isSell);
    w.data.brickPointIndex += 1;
    w.Frames(2);
    ASSERT_TRUE(w.gm->isSell);

    // One worker has a brick in hand when the crew stops, the other not.
    const auto crew = w.Workers(1);
    ASSERT_EQ(crew.size(), 2u);
    w.scene->CreateObject("Brick", crew[0]->Child(1));
    const engine::ObjectRef building = w.um->Building(c.sold);
    const glm::vec3 home = building->Position();
    engine::GameObject* soldSite = w.Site(c.sold);

    ASSERT_TRUE(w.SellButton().Click());
    EXPECT_FALSE(w.SellButton().Click());  // locked until the sale ends
    EXPECT_TRUE(SaveManager::SavesHeld());
    EXPECT_EQ(w.CountNamed("Truck"), 2);
    const double t0 = w.scene->Time();

    struct Times {
        double blast = -1, bills = -1, billsGone = -1, levelUp = -1, swap = -1, resume = -1, truckGone = -1,
               returned = -1;
        std::vector<double> pays;
    } at;
    float money = w.data.totalMoney;
    glm::vec3 carrierGoal{0}, emptyGoal{0};
    // The building's turn about the vertical as the player sees it: its facing, summed frame by frame.
    const auto facing = [&] {
        const glm::vec3 f = building->Rotation() * glm::vec3(0, 0, 1);
        return std::atan2(f.x, f.z);
    };
    float lastFacing = facing(), turned = 0;
    double turnFrom = -1, turnTo = -1;
    while (w.scene->Time() - t0 < 9.2) {
        w.Frames(1);
        const double t = w.scene->Time() - t0;
        if (t < 8.0) {  // it is given back, hidden, at 8.7
            const float step = glm::degrees(std::remainder(facing() - lastFacing, glm::two_pi<float>()));
            lastFacing = facing();
            if (std::abs(step) > 1e-3f) {
                if (turnFrom < 0) turnFrom = t;
                turnTo = t;
                turned += step;
            }
        }
        if (at.blast < 0 && w.CountNamed("DollarbillBlast") > 0) at.blast = t;
        if (at.bills < 0 && w.CountNamed("Moneys") > 0) at.bills = t;
        if (at.bills >= 0 && at.billsGone < 0 && w.CountNamed("Moneys") == 0) at.billsGone = t;
        if (w.data.totalMoney != money) {
            ASSERT_EQ(w.data.totalMoney - money, c.bill) << "at " << t << " s";
            money = w.data.totalMoney;
            at.pays.push_back(t);
        }
        if (at.levelUp < 0 && w.data.sellIndex != c.level) {
            at.levelUp = t;
            EXPECT_EQ(w.data.brickPointIndex, 0);
            EXPECT_FALSE(SaveManager::SavesHeld());
            ASSERT_NE(building->Parent(), nullptr);
            EXPECT_EQ(building->Parent()->Name(), "Truck");  // rides on the sale truck
            EXPECT_NE(building->Parent(), w.um->Truck.Get());
            EXPECT_EQ(w.StagePicture(), "Katman " + std::to_string(c.next));
        }
        if (at.levelUp < 0) {
            ASSERT_TRUE(SaveManager::SavesHeld()) << "at " << t << " s";
            ASSERT_TRUE(w.um->sellButton->ActiveSelf()) << "at " << t << " s";
        }
        if (t > 0.1 && at.resume < 0) {
            ASSERT_FALSE(w.um->buyWorkerButton->interactable) << "at " << t << " s";
            ASSERT_FALSE(w.um->mergeButton->interactable) << "at " << t << " s";
        }
        if (at.swap < 0 && w.gm->BuildingElements(c.next)->ActiveSelf() && c.next != c.sold &&
            !w.gm->BuildingElements(c.sold)->ActiveSelf()) {
            at.swap = t;
            EXPECT_EQ(w.ProgressFill(), 0.0f);
            EXPECT_TRUE(w.SiteMarker(c.sold).Enabled());  // ready for the stage's next use
        }
        if (at.resume < 0 && !w.gm->isSell) {
            at.resume = t;
            carrierGoal = crew[0]->GetComponent<engine::NavAgent>()->Destination();
            emptyGoal = crew[1]->GetComponent<engine::NavAgent>()->Destination();
        }
        if (at.truckGone < 0 && w.CountNamed("Truck") == 1) at.truckGone = t;
        ASSERT_TRUE(building) << "the finished building went with the truck at " << t;
        if (at.levelUp >= 0 && at.returned < 0 && building->Parent() == w.buildingsRoot) {
            at.returned = t;
            EXPECT_FALSE(building->ActiveSelf());
        }
    }

    // The timeline, to the frame.
    const double tol = 1.5 * kDt;
    EXPECT_NEAR(at.blast, 0.3, tol);
    EXPECT_NEAR(at.bills, 0.3, tol);
    ASSERT_EQ(at.pays.size(), 7u);
    for (size_t k = 0; k < 7; ++k) EXPECT_NEAR(at.pays[k], 1.3 + 0.2 * double(k), tol) << "bill " << k;
    EXPECT_NEAR(at.billsGone, 3.0, tol);
    EXPECT_NEAR(at.levelUp, 3.0, tol);
    EXPECT_NEAR(jump.at - t0, 3.0, tol);
    EXPECT_NEAR(at.swap, 4.0, tol);
    EXPECT_NEAR(at.resume, 4.7, tol);
    EXPECT_NEAR(at.truckGone, 8.7, tol);
    EXPECT_NEAR(at.returned, 8.7, tol);
    // It spins once, from its own 30 degrees on to 360, between 3.7 and 4.2.
    EXPECT_NEAR(turned, 330.0f, 0.1f);
    EXPECT_NEAR(turnFrom, 3.7, tol);
    EXPECT_NEAR(turnTo, 4.2, tol);

    // Money, level, stage.
    EXPECT_EQ(w.data.totalMoney, 10.0f + 7.0f * c.bill);
    EXPECT_EQ(w.um->totalMoneyText->text, engine::FormatFixed1(10.0f + 7.0f * c.bill));
    EXPECT_EQ(w.data.sellIndex, c.level + 1);
    EXPECT_EQ(w.data.brickPointIndex, 0);
    EXPECT_TRUE(w.gm->BuildingElements(c.next)->ActiveSelf());
    EXPECT_FALSE(w.gm->BuildingElements(c.sold)->ActiveSelf());
    EXPECT_EQ(w.um->buildTarget.Get(), w.Site(c.next));
    EXPECT_EQ(w.gm->buildingManager.Get(), w.Site(c.next));
    EXPECT_EQ(soldSite->ChildCount(), 1);
    EXPECT_EQ(w.gm->speed, 4.0f);
    EXPECT_EQ(w.gm->acceleration, 0.0f);
    EXPECT_FALSE(w.um->sellButton->ActiveSelf());
    EXPECT_TRUE(w.SellButton().interactable);

    // The crew is sent on: the loaded worker to the new site, the empty-handed one to its brick spot.
    const glm::vec3 site = w.Site(c.next)->Position();
    const glm::vec3 spot = UpgradeWorld::Worker(crew[1]).brickTarget->Position();
    EXPECT_NEAR(carrierGoal.x, site.x, 0.3f);
    EXPECT_NEAR(carrierGoal.z, site.z, 0.3f);
    EXPECT_NEAR(emptyGoal.x, spot.x, 0.3f);
    EXPECT_NEAR(emptyGoal.z, spot.z, 0.3f);
    for (engine::GameObject* wk : crew) {
        EXPECT_FALSE(UpgradeWorld::WorkerAnim(wk).GetBool("isIdle"));
        EXPECT_EQ(UpgradeWorld::Worker(wk).buildingTarget.Get(), w.Site(c.next));
    }

    // The finished building is back where it stood at load, hidden, scaffold full size.
    EXPECT_FALSE(building->ActiveSelf());
    EXPECT_EQ(building->Parent(), w.buildingsRoot);
    EXPECT_LT(glm::length(building->Position() - home), 1e-4f);
    EXPECT_EQ(building->LocalScale(), glm::vec3(1, 1.25f, 1));
    EXPECT_GT(std::abs(glm::dot(building->LocalRotation(), glm::quat(glm::radians(glm::vec3(0, 30, 0))))), 0.9999f);
    EXPECT_EQ(building->Child(1)->LocalScale(), glm::vec3(0.9f, 1, 0.9f));

    // Reports: level started at load; at the sale finished (complete, score 0), then the next level.
    const auto reports = w.Reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0]["event"], "level_started");
    EXPECT_EQ(reports[0]["level"], c.level);
    EXPECT_EQ(reports[1]["event"], "level_finished");
    EXPECT_EQ(reports[1]["complete"], true);
    EXPECT_EQ(reports[1]["score"], 0);
    EXPECT_EQ(reports[2]["event"], "level_started");
    EXPECT_EQ(reports[2]["level"], c.level + 1);
}

INSTANTIATE_TEST_SUITE_P(Levels, Sale,
                         ::testing::Values(SaleCase{1, 71, 1, 2}, SaleCase{5, 714, 5, 3}, SaleCase{6, 71, 3, 4},
                                           SaleCase{8, 285, 5, 3}, SaleCase{10, 714, 4, 5}),
                         [](const auto& info) { return "Level" + std::to_string(info.param.level); });

// The last level a 32-bit count can hold sells like any other and stays the level: the count does not
// wrap to a negative level that has no building and pays nothing.
TEST(Sale, AtTheLargestLevelTheCountStaysAndTheBillsPay) {
    GameData d = FreshRecord();
    d.sellIndex = std::numeric_limits<int32_t>::max();  // stage 4, 142 a bill
    d.brickPointIndex = StageBrickTotal(4);
    d.totalMoney = 10;
    UpgradeWorld w(d);
    w.Frames(2);
    ASSERT_TRUE(w.gm->isSell);
    ASSERT_TRUE(w.SellButton().Click());
    const double t0 = w.scene->Time();
    w.RunUntil(t0 + 5.0);
    EXPECT_EQ(w.data.sellIndex, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(w.data.brickPointIndex, 0);
    EXPECT_EQ(w.data.totalMoney, 10.0f + 7 * 142.0f);
    EXPECT_FALSE(w.gm->isSell);
    const auto reports = w.Reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[2]["level"], std::numeric_limits<int32_t>::max());
}

// The sale as the player watches it, against the rule's numbers (t from the press): the truck comes in
// over 4 s easing out, 1 - (1 - t)^3, and leaves at 4.7 s over 4 s easing in, t^3; the money burst goes
// off at the burst place + (-2, 7, -3); every bill flies to the money display over 0.5 s easing out and
// the display bounces thin and tall; at 3 s the building shrinks its scaffold over 0.5 s, jumps with power
// 10 over 2 s onto the truck, and only after 0.7 s turns and bounces.
TEST(SaleMotion, TruckBillsAndBuildingMoveAsTheNumbersSay) {
    GameData d = FreshRecord();
    d.brickPointIndex = StageBrickTotal(1);
    UpgradeWorld w(d);
    w.Frames(2);
    ASSERT_TRUE(w.gm->isSell);
    engine::GameObject& building = *w.um->Building(1).Get();
    engine::GameObject& display = *w.um->targetMoney.Get();
    const glm::vec3 home = building.Position(), buildingScale = building.LocalScale();
    const glm::quat homeTurn = building.Rotation();
    ASSERT_TRUE(w.SellButton().Click());
    const double t0 = w.scene->Time();
    engine::ObjectRef truck;
    w.scene->ForEachObject([&](engine::GameObject& o) {
        if (o.Name() == "Truck" && &o != w.um->Truck.Get() && !o.IsAsset()) truck = &o;
    });
    ASSERT_TRUE(truck);
    const glm::vec3 truckFrom = w.um->Truck->Position(), truckStop = w.um->truckPosition->Position(),
                    truckGone = w.um->truckFinalPosition->Position();
    const auto outCubic = [](float t) { return 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t); };

    struct Bill {
        engine::ObjectRef object;
        glm::vec3 from{0};
        int frames = -1;  // since it set off
    } bills[7];
    glm::vec3 billTarget = display.Position();
    int jumpFrames = -1, leaveFrames = -1, bounceFrame = -1;
    glm::vec3 jumpFrom{0}, load{0}, loadBefore = truck->Child(1)->Position();
    bool blastChecked = false, bounced = false;
    float paid = w.data.totalMoney;
    for (int frame = 1; frame <= 60 * 7; ++frame) {
        w.Frames(1);
        const double t = w.scene->Time() - t0;
        // The truck arrives.
        if (frame == 120) {
            EXPECT_LT(glm::distance(truck->Position(), glm::mix(truckFrom, truckStop, outCubic(0.5f))), 1e-3f);
        }
        // The burst.
        if (!blastChecked)
            w.scene->ForEachObject([&](engine::GameObject& o) {
                if (o.Name() != "DollarbillBlast" || o.IsAsset()) return;
                blastChecked = true;
                EXPECT_NEAR(t, 0.3, 1.5 * kDt);
                EXPECT_LT(glm::distance(o.Position(), w.um->buildingManager->Position() + glm::vec3(-2, 7, -3)), 1e-4f);
            });
        // The bills: each set off from where the template put it, half time in at 7/8 of the way.
        w.scene->ForEachObject([&](engine::GameObject& o) {
            if (o.Name() != "Moneys" || o.IsAsset()) return;
            for (int i = 0; i < 7 && i < o.ChildCount(); ++i) {
                Bill& b = bills[i];
                if (!b.object) {
                    b.object = o.Child(i);
                    b.from = b.object->Position();
                }
                if (b.frames < 0 && b.object->Position() != b.from) b.frames = 0;
                if (b.frames >= 0 && ++b.frames == 15) {
                    EXPECT_LT(glm::distance(b.object->Position(), glm::mix(b.from, billTarget, outCubic(0.5f))), 1e-2f)
                        << "bill " << i;
                }
            }
        });
        // The display bounces in the frame after each payment: thinner and taller.
        if (frame == bounceFrame) {
            bounced = display.LocalScale().x < 0.9f && display.LocalScale().y > 1.1f;
            ASSERT_TRUE(bounced) << "after the bill paid at " << t - kDt;
        }
        if (w.data.totalMoney != paid) {
            paid = w.data.totalMoney;
            bounceFrame = frame + 1;
        }
        // The building's jump, from the frame the level goes up.
        if (jumpFrames < 0 && w.data.sellIndex == 2) {
            jumpFrames = 0;
            // From where it stood (carried one frame along by the truck it now rides) to where the load
            // point was when the jump began, before this frame's drive.
            jumpFrom = building.Position();
            load = loadBefore;
            EXPECT_LT(glm::distance(jumpFrom, home), 0.05f);
        } else if (jumpFrames >= 0) {
            ++jumpFrames;
        }
        if (jumpFrames == 15) {
            EXPECT_LT(glm::distance(building.Child(1)->LocalScale(), glm::vec3(0.45f, 0.5f, 0.45f)), 1e-3f);
        }
        if (jumpFrames > 0 && jumpFrames < 42) {  // up to 0.7 s: not yet turned nor bounced
            ASSERT_GT(std::abs(glm::dot(building.Rotation(), homeTurn)), 1.0f - 1e-5f) << jumpFrames;
            ASSERT_LT(glm::distance(building.LocalScale(), buildingScale), 1e-5f) << jumpFrames;
        }
        if (jumpFrames == 60) {
            EXPECT_LT(glm::distance(building.Position(), glm::mix(jumpFrom, load, 0.5f) + glm::vec3(0, 10, 0)), 1e-3f);
        }
        if (jumpFrames == 48) {
            EXPECT_GT(glm::distance(building.LocalScale(), buildingScale), 1e-3f) << "bouncing from 0.7 s";
        }
        loadBefore = truck->Child(1)->Position();
        // The truck leaves with the crew's return.
        if (leaveFrames < 0 && !w.gm->isSell) {
            leaveFrames = 0;
        } else if (leaveFrames >= 0 && ++leaveFrames == 120) {
            EXPECT_LT(glm::distance(truck->Position(), glm::mix(truckStop, truckGone, 0.125f)), 1e-3f);
        }
    }
    EXPECT_TRUE(blastChecked);
    EXPECT_TRUE(bounced);
    EXPECT_GE(jumpFrames, 60);
    EXPECT_GE(leaveFrames, 120);
    for (int i = 0; i < 7; ++i) EXPECT_GE(bills[i].frames, 15) << "bill " << i << " never flew";
}

TEST(SaleSaves, NoSaveFromThePressUntilTheNextLevelIsBooked) {
    GameData d = FreshRecord();
    d.sellIndex = 2;
    d.totalMoney = 10;
    UpgradeWorld w(d);
    w.RunUntil(8.9);
    w.data.brickPointIndex = 825;
    w.RunUntil(9.0);
    ASSERT_TRUE(w.gm->isSell);
    const int written = SaveManager::SavesWritten();
    ASSERT_TRUE(w.SellButton().Click());
    const double t0 = w.scene->Time();

    // The autosave at 10 s and a save on leaving both fall inside the sale: neither writes.
    w.RunUntil(10.5);
    w.gm->SaveOnLeave();
    w.RunUntil(t0 + 2.9);
    EXPECT_EQ(SaveManager::SavesWritten(), written);
    GameData onDisk;
    ASSERT_TRUE(SaveManager::Parse(engine::ReadWholeFile(SaveManager::SavePath()).value_or(""), onDisk));
    EXPECT_EQ(onDisk.sellIndex, 2);
    EXPECT_EQ(onDisk.totalMoney, 10.0f);

    // Booked at 3 s: the next autosave stores the new level with the whole reward.
    w.RunUntil(t0 + 3.1);
    EXPECT_FALSE(SaveManager::SavesHeld());
    w.RunUntil(20.1);
    EXPECT_EQ(SaveManager::SavesWritten(), written + 1);
    ASSERT_TRUE(SaveManager::Parse(engine::ReadWholeFile(SaveManager::SavePath()).value_or(""), onDisk));
    EXPECT_EQ(onDisk.sellIndex, 3);
    EXPECT_EQ(onDisk.brickPointIndex, 0);
    EXPECT_EQ(onDisk.totalMoney, 10.0f + 7 * 142.0f);
}

TEST(SaleReuse, AStageBuiltAgainFromLevelSixShowsAndSellsItsFinishedBuildingAgain) {
    GameData d = FreshRecord();
    d.sellIndex = 3;
    d.brickPointIndex = 1632;
    UpgradeWorld w(d);
    w.Frames(2);
    const engine::ObjectRef building = w.um->building3;
    ASSERT_TRUE(building->ActiveSelf());
    const glm::vec3 home = building->Position();
    ASSERT_TRUE(w.SellButton().Click());
    w.RunUntil(w.scene->Time() + 9.0);
    ASSERT_EQ(w.data.sellIndex, 4);
    ASSERT_TRUE(building) << "the finished building went with the truck";
    ASSERT_FALSE(building->ActiveSelf());

    // Level 6 builds stage 3 again: the same building shows in its place, and rides the next truck.
    w.data.sellIndex = 6;
    w.data.brickPointIndex = 1632;
    w.Frames(2);
    EXPECT_TRUE(building->ActiveSelf());
    EXPECT_LT(glm::length(building->Position() - home), 1e-4f);
    EXPECT_EQ(building->Child(1)->LocalScale(), glm::vec3(0.9f, 1, 0.9f));
    const float money = w.data.totalMoney;
    ASSERT_TRUE(w.SellButton().Click());
    const double t0 = w.scene->Time();
    w.RunUntil(t0 + 3.2);
    ASSERT_NE(building->Parent(), nullptr);
    EXPECT_EQ(building->Parent()->Name(), "Truck");
    w.RunUntil(t0 + 9.0);
    EXPECT_EQ(w.data.totalMoney, money + 7 * 71.0f);
    EXPECT_EQ(w.data.sellIndex, 7);
    ASSERT_TRUE(building);
    EXPECT_FALSE(building->ActiveSelf());
    EXPECT_EQ(building->Parent(), w.buildingsRoot);
    EXPECT_LT(glm::length(building->Position() - home), 1e-4f);
}

}  // namespace
}  // namespace brick::test
