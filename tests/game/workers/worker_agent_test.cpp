// The worker's own set-up and upkeep: tiers from the parent's tag, the capacity trim, speed smoke and
// frozen animation, the progress bar at start, and taking bricks at the truck.
#include <gtest/gtest.h>

#include <set>

#include "engine/core/format.h"
#include "tests/game/workers/fixture.h"

namespace {

using brick::WorkerTier;
using brick::testing::kDt;
using brick::testing::kSite;
using brick::testing::Yard;
using brick::testing::YardOptions;

float FlatDistance(glm::vec3 a, glm::vec3 b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

// A place away from both volumes where a worker just stands.
engine::GameObject& StandingSpot(Yard& yard, glm::vec3 p) {
    auto& o = yard.scene.CreateObject("stand");
    o.SetPosition(p);
    return o;
}

TEST(WorkerTrim, CutsTheEarliestBricksBeyondTheTiersCapacity) {
    struct Case {
        WorkerTier tier;  // None: a parent without a tier tag
        int held, kept;
    };
    const Case cases[] = {{WorkerTier::Worker2, 5, 3}, {WorkerTier::Worker2, 3, 3}, {WorkerTier::Worker4, 28, 27},
                          {WorkerTier::Worker4, 27, 27}, {WorkerTier::Worker25, 10, 9}, {WorkerTier::Worker3, 19, 18},
                          {WorkerTier::Worker, 12, 12}, {WorkerTier::None, 12, 12}};
    for (const Case c : cases) {
        SCOPED_TRACE(testing::Message() << "tier " << int(c.tier) << ", held " << c.held);
        Yard yard;
        engine::GameObject* parent = nullptr;
        if (c.tier == WorkerTier::None) {
            parent = &yard.scene.CreateObject("Crowd");
            parent->SetTag("Untagged");
        }
        auto& w = yard.AddWorker(c.tier, {0, 0, 10}, &StandingSpot(yard, {0, 0, 10}), parent);
        for (int i = 0; i < c.held; ++i) yard.scene.CreateObject("b" + std::to_string(i), &Yard::Holder(w));
        yard.Run(0.05f);
        EXPECT_EQ(Yard::Holder(w).ChildCount(), c.held);  // the first tick is 0.1 s after start
        yard.Run(0.3f);
        ASSERT_EQ(Yard::Holder(w).ChildCount(), c.kept);
        EXPECT_EQ(Yard::Holder(w).Child(0)->Name(), "b" + std::to_string(c.held - c.kept));
    }
}

TEST(WorkerUpkeep, SmokeAboveSixAnimationFrozenAtZeroBarFromTheSavedCount) {
    Yard yard;
    auto& w = yard.AddWorker(WorkerTier::Worker, {0, 0, 10}, &StandingSpot(yard, {0, 0, 10}));
    auto* smoke = w.Child(0)->Child(1)->GetComponent<engine::ParticleEffect>();
    yard.Run(kDt);
    EXPECT_EQ(yard.moneyLabel->text, "10.0");
    for (const auto& [speed, plays] : {std::pair{6.0f, false}, {6.01f, true}, {4.0f, false}, {8.0f, true}}) {
        yard.gm->speed = speed;
        yard.Run(kDt);
        EXPECT_EQ(Yard::Agent(w).Speed(), speed);
        EXPECT_EQ(smoke->IsPlaying(), plays) << speed;
    }

    // A lay freezes the animation; the crew's speed does not reach it until the lay lets go.
    Yard::Anim(w).speed = 0.0f;
    yard.gm->animSpeed = 2.5f;
    yard.Run(0.5f);
    EXPECT_EQ(Yard::Anim(w).speed, 0.0f);
    Yard::Anim(w).speed = 1.0f;
    yard.Run(kDt);
    EXPECT_EQ(Yard::Anim(w).speed, 2.5f);

    // The progress bar at start: the saved count over the stage's total, or untouched without a stage.
    struct Case {
        int32_t sellIndex;
        int total;  // 0: no stage
    };
    for (const Case c : {Case{0, 5672}, Case{5, 5672}, Case{6, 1632}, Case{7, 4093}, Case{8, 5672}, Case{1, 405},
                         Case{-1, 0}, Case{-4, 0}}) {
        YardOptions o;
        o.sellIndex = c.sellIndex;
        o.brickPointIndex = 37;
        Yard y(o);
        y.bar->fillAmount = 0.25f;
        y.AddWorker(WorkerTier::Worker, {0, 0, 10}, &StandingSpot(y, {0, 0, 10}));
        y.Run(kDt);
        EXPECT_EQ(y.bar->fillAmount, c.total ? 37.0f / float(c.total) : 0.25f) << c.sellIndex;
    }
}

// A saved crew may be far larger than the game's own hiring allows (the loader takes up to 1000):
// every worker of it walks, not only the first few dozen.
TEST(WorkerCrowd, EveryWorkerOfALargeCrewWalks) {
    Yard yard;
    std::vector<engine::GameObject*> crew;
    std::vector<glm::vec3> starts;
    for (int k = 0; k < 100; ++k) {
        starts.push_back({-18.0f + 1.5f * float(k % 10), 0.0f, 5.0f + 1.5f * float(k / 10)});
        crew.push_back(&yard.AddWorker(WorkerTier::Worker2, starts.back(), yard.spots[size_t(k % 12)]));
    }
    yard.Run(3.0f);
    for (size_t k = 0; k < crew.size(); ++k)
        EXPECT_GT(FlatDistance(crew[k]->Position(), starts[k]), 1.0f) << "worker " << k << " stood still";
}

TEST(WorkerTier, AParentWithoutATierTagOnlyWalks) {
    Yard yard;
    auto& parent = yard.scene.CreateObject("Crowd");
    parent.SetTag("Untagged");
    auto& w = yard.AddWorker(WorkerTier::None, {4, 0, 0}, yard.spots[5], &parent);
    bool putSeen = false;
    const auto watchPut = [&] {
        putSeen = putSeen || Yard::Wm(w).Put;
        return false;
    };
    yard.Run(3.0f, watchPut);
    EXPECT_LT(FlatDistance(w.Position(), yard.spots[5]->Position()), 0.3f);
    EXPECT_TRUE(Yard::Wm(w).isTake);
    EXPECT_EQ(Yard::Holder(w).ChildCount(), 0);
    // Led through the building site by hand: no laying either.
    Yard::Agent(w).SetDestination(kSite);
    yard.Run(6.0f, watchPut);
    EXPECT_LT(FlatDistance(w.Position(), kSite), 0.5f);
    EXPECT_FALSE(putSeen);
    EXPECT_FALSE(Yard::Wm(w).isTake);
    EXPECT_EQ(yard.data.brickPointIndex, 0);
}

// Single pickups stack upward 0.2 apart from the anchor's rest height and send the worker off at once.
TEST(Taking, SinglePickupsStackAndTurnTheWorkerAtTheFirstBrick) {
    Yard yard;
    const glm::vec3 templatePos = yard.brickTemplate->Position();
    auto& w2 = yard.AddWorker(WorkerTier::Worker2, {4, 0, -2}, yard.spots[2]);
    auto& w1 = yard.AddWorker(WorkerTier::Worker, {4, 0, 2}, yard.spots[9]);
    bool headedOffAtFirst = false;
    yard.Run(3.0f, [&] {
        if (Yard::Holder(w2).ChildCount() == 1) headedOffAtFirst = FlatDistance(Yard::Agent(w2).Destination(), kSite) < 0.5f;
        return Yard::Holder(w2).ChildCount() == 3 && Yard::Holder(w1).ChildCount() == 1;
    });
    ASSERT_TRUE(headedOffAtFirst);
    yard.Run(0.1f);
    const float rest2 = brick::TierInfo(WorkerTier::Worker2).anchorRest.y;
    ASSERT_EQ(Yard::Holder(w2).ChildCount(), 3);
    ASSERT_EQ(Yard::Wm(w2).carryingBricks.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Yard::Wm(w2).carryingBricks[size_t(i)].Get(), Yard::Holder(w2).Child(i));
        EXPECT_NEAR(Yard::Holder(w2).Child(i)->Position().y - w2.Position().y, rest2 + 0.2f * float(i), 1e-4f) << i;
    }
    EXPECT_NEAR(Yard::Anchor(w2).LocalPosition().y, rest2 + 0.6f, 1e-5f);

    // The first tier picks up again on a second visit and keeps both: it is never trimmed.
    yard.Run(2.0f, [&] { return !Yard::Wm(w1).isTake; });
    ASSERT_FALSE(Yard::Wm(w1).isTake);
    Yard::Agent(w1).SetDestination(yard.spots[9]->Position());
    yard.Run(3.0f, [&] { return Yard::Holder(w1).ChildCount() == 2; });
    yard.Run(0.5f);
    ASSERT_EQ(Yard::Holder(w1).ChildCount(), 2);
    const float rest1 = brick::TierInfo(WorkerTier::Worker).anchorRest.y;
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(Yard::Holder(w1).Child(i)->Position().y - w1.Position().y, rest1 + 0.2f * float(i), 1e-4f);
    EXPECT_LT(FlatDistance(Yard::Agent(w1).Destination(), kSite), 0.5f);

    // The truck's brick never moves and never runs out.
    EXPECT_EQ(yard.brickTemplate->Position(), templatePos);
    EXPECT_EQ(yard.brickArea->ChildCount(), 1);
}

// A level without a building stage (a damaged save's negative level) has no site to carry bricks to:
// the crew takes none, neither when it walks into the truck's volume nor while it stands in it.
TEST(Taking, NoBuildingToGoToTakesNoBricks) {
    Yard yard;
    yard.stage->SetActive(false);
    yard.gm->buildingManager = {};
    engine::GameObject* crew[] = {&yard.AddWorker(WorkerTier::Worker, {4, 0, 2}, yard.spots[9]),
                                  &yard.AddWorker(WorkerTier::Worker2, {4, 0, -2}, yard.spots[2]),
                                  &yard.AddWorker(WorkerTier::Worker4, {4, 0, 0}, yard.spots[5])};
    for (engine::GameObject* w : crew) Yard::Wm(*w).buildingTarget = {};
    yard.Run(20.0f);
    for (engine::GameObject* w : crew) {
        EXPECT_EQ(Yard::Holder(*w).ChildCount(), 0) << w->Parent()->Tag();
        EXPECT_TRUE(Yard::Wm(*w).isTake) << "it did reach its spot in the truck's volume";
    }
    EXPECT_EQ(yard.brickArea->ChildCount(), 1);
}

// Slot loads fill every marker, one a frame, and only then send the worker off.
TEST(Taking, SlotLoadsFillEveryMarkerThenHeadOff) {
    Yard yard;
    // Standing on its spot inside the truck from the first frame, held still, so the bricks sit exactly
    // on the markers.
    yard.gm->speed = 0.0f;
    yard.gm->acceleration = 0.0f;
    const glm::vec3 onGround = *yard.nav.World().NearestPoint(yard.spots[6]->Position());
    auto& w4 = yard.AddWorker(WorkerTier::Worker4, onGround, yard.spots[6]);
    bool leftEarly = false;
    int frames = 0;
    yard.Run(2.0f, [&] {
        ++frames;
        const size_t n = Yard::Wm(w4).carryingBricks.size();
        if (n < 27 && FlatDistance(Yard::Agent(w4).Destination(), kSite) < 0.5f) leftEarly = true;
        return FlatDistance(Yard::Agent(w4).Destination(), kSite) < 0.5f;
    });
    EXPECT_FALSE(leftEarly);
    EXPECT_EQ(frames, 28);  // 27 bricks a frame apart, then the turn
    yard.Run(0.05f);        // the last brick's move
    ASSERT_EQ(Yard::Holder(w4).ChildCount(), 27);
    engine::GameObject& anchor = Yard::Anchor(w4);
    EXPECT_NEAR(anchor.LocalPosition().y, brick::TierInfo(WorkerTier::Worker4).anchorRest.y + 0.2f, 1e-5f);
    const glm::quat turned = engine::QuatFromEuler({0.0f, 90.0f, 0.0f});
    for (int i = 0; i < 27; ++i) {
        engine::GameObject* b = Yard::Holder(w4).Child(i);
        // The markers have risen with the anchor since.
        EXPECT_LT(glm::distance(b->Position(), anchor.Child(i)->Position() - glm::vec3(0, 0.2f, 0)), 1e-4f) << i;
        EXPECT_GT(std::abs(glm::dot(b->LocalRotation(), turned)), 1.0f - 1e-5f) << i;
    }

    yard.gm->speed = 4.0f;
    yard.gm->acceleration = 8.0f;
    // No markers: no brick, but off to the site at once with the anchor raised.
    auto& bare = yard.AddWorker(WorkerTier::Worker25, {4, 0, -3}, yard.spots[0]);
    while (Yard::Anchor(bare).ChildCount() > 0) Yard::Anchor(bare).Child(0)->SetParent(nullptr);
    // More markers than the tier keeps: all are filled, then the earliest beyond 9 are trimmed.
    auto& over = yard.AddWorker(WorkerTier::Worker25, {4, 0, 3}, yard.spots[11]);
    for (int i = 9; i < 12; ++i)
        yard.scene.CreateObject("slot" + std::to_string(i), &Yard::Anchor(over)).SetLocalPosition({0, 0.4f, 0.25f * float(i - 10)});
    std::vector<engine::ObjectId> seen;
    bool bareChecked = false;
    yard.Run(3.0f, [&] {
        for (const auto& b : Yard::Wm(over).carryingBricks)
            if (b && std::find(seen.begin(), seen.end(), b.Id()) == seen.end()) seen.push_back(b.Id());
        if (Yard::Wm(bare).isTake && !bareChecked) {
            // The frame it enters the truck's volume.
            bareChecked = true;
            EXPECT_EQ(Yard::Holder(bare).ChildCount(), 0);
            EXPECT_LT(FlatDistance(Yard::Agent(bare).Destination(), kSite), 0.5f);
            EXPECT_NEAR(Yard::Anchor(bare).LocalPosition().y,
                        brick::TierInfo(WorkerTier::Worker25).anchorRest.y + 0.2f, 1e-5f);
        }
        return bareChecked && Yard::Wm(over).isTake && FlatDistance(Yard::Agent(over).Destination(), kSite) < 0.5f;
    });
    ASSERT_TRUE(bareChecked);
    yard.Run(0.2f);
    ASSERT_EQ(seen.size(), 12u);
    ASSERT_EQ(Yard::Holder(over).ChildCount(), 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Yard::Holder(over).Child(i)->Id(), seen[size_t(i + 3)]);
}


// During a sale a laying worker drops its load, unless it stands in the truck's volume.
TEST(WorkerUpkeep, SaleDropsTheLoadOfALayingWorkerOutsideTheTruck) {
    for (const bool inTruck : {false, true}) {
        SCOPED_TRACE(inTruck);
        Yard yard;
        auto& w = yard.AddWorker(WorkerTier::Worker2, {0, 0, 10}, &StandingSpot(yard, {0, 0, 10}));
        yard.Run(kDt);
        for (int i = 0; i < 3; ++i) {
            auto& b = yard.scene.CreateObject("b" + std::to_string(i), &Yard::Holder(w));
            Yard::Wm(w).carryingBricks.push_back(&b);
        }
        Yard::Wm(w).isTake = inTruck;
        Yard::Wm(w).Put = true;
        yard.Run(0.05f);
        EXPECT_EQ(Yard::Holder(w).ChildCount(), 3);  // no sale, nothing happens
        yard.gm->isSell = true;
        yard.Run(kDt);
        EXPECT_EQ(Yard::Holder(w).ChildCount(), inTruck ? 3 : 0);
        EXPECT_EQ(Yard::Wm(w).carryingBricks.size(), inTruck ? 3u : 0u);
    }
}

}  // namespace
