// Laying at the building: the pace of every tier, the guards, leftovers, the money of every brick, the
// progress bar in single precision, and the whole loop of a small crew.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/core/files.h"
#include "engine/core/format.h"
#include "tests/game/workers/fixture.h"

namespace {

using brick::WorkerTier;
using brick::testing::kDt;
using brick::testing::kSite;
using brick::testing::Yard;
using brick::testing::YardOptions;

constexpr double kEps = 1e-6;

float FlatDistance(glm::vec3 a, glm::vec3 b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

// Counts the brick sound broadcasts.
struct SoundCounter {
    int count = 0;
    void OnBrickSound() { ++count; }
    SoundCounter() {
        brick::EventManager::AddHandler(brick::GameEvent::OnBrickSound,
                                        brick::Callback::Bind<&SoundCounter::OnBrickSound>(this));
    }
};

// What a laying worker does, frame by frame: the time of every lay, of the sequence's start and end,
// and of the first release of the worker after the first lay.
struct LayLog {
    std::vector<double> lays;
    double putOn = -1, putOff = -1, released = -1;
    int lastIndex = 0;
    bool maxOnePerFrame = true;
    void Watch(Yard& yard, engine::GameObject& w) {
        const double t = yard.scene.Time();
        const int index = yard.data.brickPointIndex;
        if (index - lastIndex > 1) maxOnePerFrame = false;
        for (int k = lastIndex; k < index; ++k) lays.push_back(t);
        lastIndex = index;
        const bool put = Yard::Wm(w).Put;
        if (put && putOn < 0) putOn = t;
        if (!put && putOn >= 0 && putOff < 0) putOff = t;
        if (!lays.empty() && released < 0 && Yard::Anim(w).speed != 0.0f) released = t;
    }
};

// A worker that walks in from beside the truck, loads, and lays one full load.
TEST(Laying, PaceOfEveryTierAtBothSpeeds) {
    struct Case {
        WorkerTier tier;
        float speedCooldown;
        float interval, pause;
    };
    const Case cases[] = {
        {WorkerTier::Worker4, 0.0f, 0.04f, 1.5f},  {WorkerTier::Worker4, 2.0f, 0.02f, 0.75f},
        {WorkerTier::Worker, 2.0f, 0.1f, 0.15f},   {WorkerTier::Worker, 0.0f, 0.2f, 0.3f},
        {WorkerTier::Worker2, 1.4f, 0.2f, 0.45f},  // exactly 1.4: normal intervals, fast pause
        {WorkerTier::Worker25, 0.0f, 0.1f, 1.3f},  {WorkerTier::Worker3, 2.0f, 0.025f, 0.65f},
    };
    for (const Case c : cases) {
        SCOPED_TRACE(testing::Message() << "tier " << int(c.tier) << ", speedCooldown " << c.speedCooldown);
        Yard yard;
        yard.gm->speedCooldown = c.speedCooldown;
        auto& w = yard.AddWorker(c.tier, {4, 0, 0}, yard.spots[5]);
        LayLog log;
        yard.Run(15.0f, [&] {
            log.Watch(yard, w);
            return log.putOff >= 0 && log.released >= 0;
        });
        const int load = brick::TierInfo(c.tier).load;
        ASSERT_EQ(int(log.lays.size()), load);
        EXPECT_TRUE(log.maxOnePerFrame);
        EXPECT_EQ(log.putOn, log.lays.front());
        // Each interval is the first frame at or after its nominal length.
        for (size_t k = 1; k < log.lays.size(); ++k) {
            const double gap = log.lays[k] - log.lays[k - 1];
            EXPECT_GE(gap, c.interval - kEps) << k;
            EXPECT_LT(gap, c.interval + kDt + kEps) << k;
        }
        EXPECT_GE(log.putOff - log.lays.back(), c.interval - kEps);
        EXPECT_LT(log.putOff - log.lays.back(), c.interval + kDt + kEps);
        EXPECT_GE(log.released - log.lays.front(), c.pause - kEps);
        EXPECT_LT(log.released - log.lays.front(), c.pause + kDt + kEps);
        // Once every lay's pause is over: back toward its spot, the stack anchor at rest, the list empty.
        yard.Run(c.pause + 0.1f);
        EXPECT_NE(Yard::Anim(w).speed, 0.0f);
        EXPECT_LT(FlatDistance(Yard::Agent(w).Destination(), yard.spots[5]->Position()), 0.3f);
        EXPECT_EQ(Yard::Anchor(w).LocalPosition(), brick::TierInfo(c.tier).anchorRest);
        EXPECT_TRUE(Yard::Wm(w).carryingBricks.empty());
        EXPECT_FALSE(yard.gm->isPut);
    }
}

// Empty hands, or a sale: the sequence runs and clears its flags, but nothing is laid and the worker
// is never stopped; during a sale a laying worker away from the truck drops its load.
TEST(Laying, GuardRefusesEmptyHandsAndSales) {
    struct Case {
        bool loaded;
        bool sale;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "loaded " << c.loaded << ", sale " << c.sale);
        Yard yard;
        engine::GameObject* w = nullptr;
        if (c.loaded) {
            w = &yard.AddWorker(WorkerTier::Worker2, {4, 0, 0}, yard.spots[5]);
            yard.Run(5.0f, [&] { return Yard::Holder(*w).ChildCount() == 3 && !Yard::Wm(*w).isTake; });
            ASSERT_EQ(Yard::Holder(*w).ChildCount(), 3);
        } else {
            // Walks straight through the site to a spot beyond it.
            auto& beyond = yard.scene.CreateObject("beyond");
            beyond.SetPosition({-12, 0, 0});
            w = &yard.AddWorker(WorkerTier::Worker2, {-2, 0, 0}, &beyond);
        }
        yard.gm->isSell = c.sale;
        // Laying with empty hands: for a loaded worker, its load was dropped.
        bool putSeen = false, stopped = false, emptyWhileLaying = false;
        yard.Run(8.0f, [&] {
            if (Yard::Wm(*w).Put) {
                putSeen = true;
                if (Yard::Holder(*w).ChildCount() == 0) emptyWhileLaying = true;
            }
            if (Yard::Anim(*w).speed == 0.0f) stopped = true;
            return putSeen && !Yard::Wm(*w).Put;
        });
        EXPECT_TRUE(putSeen);
        EXPECT_FALSE(Yard::Wm(*w).Put);
        EXPECT_FALSE(yard.gm->isPut);
        EXPECT_FALSE(stopped);
        EXPECT_EQ(yard.data.brickPointIndex, 0);
        EXPECT_EQ(yard.bar->fillAmount, 0.0f);
        EXPECT_EQ(yard.site->ChildCount(), 0);
        EXPECT_TRUE(emptyWhileLaying);
        EXPECT_EQ(Yard::Holder(*w).ChildCount(), 0);
        // Never stopped: it walks on to where it was going.
        yard.Run(3.0f);
        EXPECT_LT(FlatDistance(w->Position(), c.loaded ? kSite : glm::vec3(-12, 0, 0)), 0.6f);
    }
}

// One point left: the first lay takes it, the others move the bar and end. What stays in the hands
// depends on the tier and on whether another sequence ended meanwhile.
TEST(Laying, LastPointTakenLeftoversKeptOrDropped) {
    struct Case {
        WorkerTier tier;
        bool otherSequenceEnds;
        int leftovers;
    };
    for (const Case c : {Case{WorkerTier::Worker2, false, 2}, Case{WorkerTier::Worker4, false, 0},
                         Case{WorkerTier::Worker4, true, 26}}) {
        SCOPED_TRACE(testing::Message() << "tier " << int(c.tier) << ", other ends " << c.otherSequenceEnds);
        YardOptions o;
        o.sellIndex = 4;  // 4093 bricks
        o.points = 450;
        o.brickPointIndex = 449;
        Yard yard(o);
        auto& w = yard.AddWorker(c.tier, {4, 0, 0}, yard.spots[5]);
        bool putSeen = false, cleared = false;
        yard.Run(20.0f, [&] {
            if (Yard::Wm(w).Put) putSeen = true;
            if (c.otherSequenceEnds && yard.data.brickPointIndex == 450 && !cleared) {
                yard.gm->isPut = false;  // as when another worker's sequence ends
                cleared = true;
            }
            return putSeen && !Yard::Wm(w).Put;
        });
        ASSERT_TRUE(putSeen);
        EXPECT_EQ(yard.data.brickPointIndex, 450);
        EXPECT_EQ(yard.site->ChildCount(), 450);  // 449 restored and one laid
        float bar = 449.0f / 4093.0f;
        for (int k = 0; k < brick::TierInfo(c.tier).load; ++k) bar = std::min(1.0f, bar + 1.0f / 4093.0f);
        EXPECT_EQ(yard.bar->fillAmount, bar);
        yard.Run(kDt);  // destruction at the end of the frame
        EXPECT_EQ(Yard::Holder(w).ChildCount(), c.leftovers);
    }
}

// Whatever the hands hold when the worker reaches the site goes onto points of its own, and nothing stays
// behind: a first-tier worker that passed the truck twice carries two bricks (no trim cuts its load), and
// a worker that enters the site a second time while laying runs a second sequence over the same load.
TEST(Laying, EveryBrickInTheHandsLandsOnAPointOfItsOwn) {
    struct Case {
        const char* what;
        WorkerTier tier;
        bool pickUpTwice, enterTwice;
        int bricks;
    };
    const Case cases[] = {
        {"first tier, two pickups", WorkerTier::Worker, true, false, 2},
        {"second tier, two entries", WorkerTier::Worker2, false, true, 3},
        {"top tier, two entries", WorkerTier::Worker4, false, true, 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Yard yard;
        auto& w = yard.AddWorker(c.tier, {4, 0, 0}, yard.spots[5]);
        if (c.pickUpTwice) {
            // Out of the truck with one brick, then sent back into it: a second brick on top.
            yard.Run(5.0f, [&] { return Yard::Holder(w).ChildCount() == 1 && !Yard::Wm(w).isTake; });
            Yard::Agent(w).SetDestination(yard.spots[5]->Position());
            yard.Run(3.0f, [&] { return Yard::Holder(w).ChildCount() == 2; });
            ASSERT_EQ(Yard::Wm(w).carryingBricks.size(), 2u);
        }
        bool entered = false;
        yard.Run(15.0f, [&] {
            if (c.enterTwice && !entered && yard.data.brickPointIndex == 1) {
                yard.scene.StartRoutine(Yard::Wm(w), Yard::Wm(w).PutBrickWait(yard.site));
                entered = true;
            }
            return yard.data.brickPointIndex > 0 && !Yard::Wm(w).Put;
        });
        yard.Run(2.0f);  // jumps and payouts done
        EXPECT_EQ(yard.data.brickPointIndex, c.bricks);
        float money = 10.0f;
        for (int k = 0; k < c.bricks; ++k) money += 1.5f;
        EXPECT_EQ(yard.data.totalMoney, money);
        EXPECT_EQ(Yard::Holder(w).ChildCount(), 0);
        ASSERT_EQ(yard.site->ChildCount(), c.bricks);
        for (int k = 0; k < c.bricks; ++k)
            EXPECT_LT(glm::distance(yard.site->Child(k)->Position(), Yard::PointPosition(k)), 1e-3f) << k;
    }
}

// Every brick pays the same income once, 0.5 s after its lay, with a popup at the last claimed point.
TEST(Payout, EveryBrickPaysIncomeOnceWithItsOwnPopup) {
    Yard yard;
    SoundCounter sounds;
    auto& w = yard.AddWorker(WorkerTier::Worker4, {4, 0, 0}, yard.spots[5]);
    LayLog log;
    std::set<uint64_t> popups;
    bool popupsRight = true;
    double firstSettled = -1;
    const auto watch = [&] {
        log.Watch(yard, w);
        yard.scene.ForEachObject([&](engine::GameObject& o) {
            if (o.Name() != "money" || o.IsAsset() || !popups.insert((uint64_t(o.Id().index) << 32) | o.Id().generation).second) return;
            // A new popup: where the last claimed point is, facing the camera, with the income.
            const int last = yard.data.brickPointIndex - 1;
            popupsRight = popupsRight &&
                          glm::distance(o.Position(), Yard::PointPosition(last)) < 1e-4f &&
                          std::abs(glm::dot(o.Rotation(), yard.camera->Rotation())) > 1.0f - 1e-5f &&
                          o.Child(0)->GetComponent<engine::Text>()->text == "+1.5$";
        });
        if (firstSettled < 0 && yard.site->ChildCount() > 0)
            if (auto* box = yard.site->Child(0)->GetComponent<engine::BoxCollider>(); box && box->isTrigger)
                firstSettled = yard.scene.Time();
        return log.putOff >= 0;
    };
    yard.Run(15.0f, watch);
    ASSERT_EQ(log.lays.size(), 27u);
    yard.Run(2.5f, [&] {
        watch();
        return false;
    });
    EXPECT_EQ(popups.size(), 27u);
    EXPECT_TRUE(popupsRight);
    EXPECT_EQ(sounds.count, 27);
    EXPECT_EQ(yard.data.totalMoney, 10.0f + 27 * 1.5f);
    EXPECT_EQ(yard.moneyLabel->text, "50.5");
    EXPECT_EQ(yard.scene.Find("money"), nullptr);  // every popup gone

    // The brick lands after its 1 s jump and settles within the next check.
    EXPECT_GE(firstSettled - log.lays.front(), 0.95);
    EXPECT_LT(firstSettled - log.lays.front(), 1.1 + 2 * kDt);
    const glm::quat turned = engine::QuatFromEuler({0.0f, 90.0f, 0.0f});
    ASSERT_EQ(yard.site->ChildCount(), 27);
    for (int k = 0; k < 27; ++k) {
        engine::GameObject* b = yard.site->Child(k);
        EXPECT_LT(glm::distance(b->Position(), Yard::PointPosition(k)), 1e-4f) << k;
        EXPECT_GT(std::abs(glm::dot(b->Rotation(), turned)), 1.0f - 1e-5f) << k;
        EXPECT_EQ(b->GetComponent<engine::BoxCollider>(), nullptr) << k;
        EXPECT_EQ(b->GetComponent<brick::BrickManager>(), nullptr) << k;
    }
}

// One brick's road as the player watches it, against the numbers of the rules: the pickup's pulse
// toward twice the size over 0.5 s; the lay's jump of power 3 over 1 s and its pulse over 2 s; the turn
// of 0.5 s after which the popup appears; the popup's rise by (r1, 2, r2) over 0.5 s easing out
// (1 - (1 - t)^3), with r1 and r2 the next two draws of the game's random source, then its shrink over
// 0.5 s and its end.
TEST(Flight, ABrickAndItsPopupMoveAsTheNumbersSay) {
    Yard yard;
    auto& w = yard.AddWorker(WorkerTier::Worker, {4, 0, 0}, yard.spots[5]);
    struct Sample {
        double t;
        glm::vec3 position, scale;
    };
    std::vector<Sample> pickup, laid, popup;
    engine::ObjectRef carried, brick, money;
    double layAt = -1, popupAt = -1;
    glm::vec3 layFrom{0};
    float r1 = 0, r2 = 0;
    for (int frame = 0; frame < 60 * 20 && laid.size() < 130; ++frame) {
        engine::Random before = yard.scene.Rng();
        yard.scene.Frame(kDt);
        const double t = yard.scene.Time();
        if (!carried && Yard::Holder(w).ChildCount() > 0) carried = Yard::Holder(w).Child(0);
        if (carried && pickup.size() < 40) pickup.push_back({t, carried->Position(), carried->LocalScale()});
        if (layAt < 0 && yard.data.brickPointIndex == 1) {
            layAt = t;
            brick = yard.site->Child(yard.site->ChildCount() - 1);
            layFrom = brick->Position();
        }
        if (brick && laid.size() < 130) laid.push_back({t - layAt, brick->Position(), brick->LocalScale()});
        if (!money) {
            yard.scene.ForEachObject([&](engine::GameObject& o) {
                if (o.Name() == "money" && !o.IsAsset()) money = &o;
            });
            if (money) {
                popupAt = t;
                r1 = before.Range(-1.0f, 1.0f);
                r2 = before.Range(-1.0f, 1.0f);
            }
        }
        if (popupAt >= 0) popup.push_back({t - popupAt, money ? money->Position() : glm::vec3(NAN), money ? money->LocalScale() : glm::vec3(NAN)});
    }
    ASSERT_GE(pickup.size(), 31u);
    ASSERT_GE(laid.size(), 121u);
    ASSERT_GE(popup.size(), 62u);

    // 1. The pickup: springs out toward 1 + 2 (at 1/60 s the swing's crest shows at 0.87 of its height),
    //    back to the template's size at 0.5 s.
    float furthest = 0;
    for (size_t k = 0; k < 30; ++k) furthest = std::max(furthest, pickup[k].scale.x - 1.0f);
    EXPECT_GT(furthest, 0.75f * 2.0f);
    EXPECT_LT(furthest, 2.0f);
    EXPECT_EQ(pickup[30].scale, glm::vec3(1.0f)) << "0.5 s after the pickup";

    // 2. The lay: half way along and 3 above the straight way at 0.5 s, on its point at 1 s; the pulse
    //    nearly doubles the size at first, still swings in its last half second and ends at 2 s.
    const glm::vec3 point = Yard::PointPosition(0);
    EXPECT_LT(glm::distance(laid[30].position, glm::mix(layFrom, point, 0.5f) + glm::vec3(0, 3, 0)), 1e-3f);
    EXPECT_LT(glm::distance(laid[60].position, point), 1e-4f);
    float early = 0, lastHalf = 0;
    for (size_t k = 1; k < 12; ++k) early = std::max(early, laid[k].scale.y - 1.0f);
    for (size_t k = 90; k < 120; ++k) lastHalf = std::max(lastHalf, std::abs(laid[k].scale.y - 1.0f));
    EXPECT_GT(early, 0.9f * 2.0f);
    EXPECT_GT(lastHalf, 0.05f);
    EXPECT_EQ(laid[120].scale, glm::vec3(1.0f)) << "2 s after the lay";

    // 3. The popup, when the 0.5 s turn is done, on the brick's point.
    EXPECT_NEAR(popupAt - layAt, 0.5, 1.5 * kDt);
    EXPECT_LT(glm::distance(popup[0].position, point), 1e-4f);
    const glm::vec3 drift(r1, 2.0f, r2);
    EXPECT_LT(glm::distance(popup[15].position, point + drift * (1.0f - 0.125f)), 1e-3f) << "half time, 7/8 of the way";
    EXPECT_LT(glm::distance(popup[30].position, point + drift), 1e-4f);
    EXPECT_NEAR(popup[45].scale.x, 0.5f, 1e-3f) << "half way through the shrink";
    EXPECT_FALSE(std::isnan(popup[59].position.x)) << "gone too early";
    EXPECT_TRUE(std::isnan(popup[61].position.x)) << "still there 1 s after it appeared";
}

// The popup shows the income with one decimal, a whole one too ("+1.0$", never "+1$"), and the money
// label the new sum the same way.
TEST(Payout, ThePopupAndTheMoneyShowOneDecimal) {
    const struct {
        float income;
        const char *popup, *money;
    } cases[] = {{1.0f, "+1.0$", "11.0"}, {1.5f, "+1.5$", "11.5"}, {2.6f, "+2.6$", "12.6"}, {12.0f, "+12.0$", "22.0"}};
    for (const auto& c : cases) {
        YardOptions o;
        o.income = c.income;
        Yard yard(o);
        yard.AddWorker(WorkerTier::Worker, {4, 0, 0}, yard.spots[5]);
        const engine::Text* popup = nullptr;
        yard.Run(15.0f, [&] {
            yard.scene.ForEachObject([&](engine::GameObject& g) {
                if (g.Name() == "money" && !g.IsAsset()) popup = g.Child(0)->GetComponent<engine::Text>();
            });
            return popup != nullptr;
        });
        ASSERT_NE(popup, nullptr) << "income " << c.income << ": no popup";
        EXPECT_EQ(popup->text, c.popup) << "income " << c.income;
        EXPECT_EQ(yard.moneyLabel->text, c.money) << "income " << c.income;
    }
}

// However large the money, every brick adds its whole income, on the label and in the save: a float's
// 24 bits once dropped it (30 s of bricks at 5.0 added nothing at 10^9).
TEST(Payout, EveryBricksIncomeCountsHoweverLargeTheMoney) {
    for (const double start : {10.0, 1e7, 1e8, 1e9, 1e12, 1e15}) {
        SCOPED_TRACE(start);
        YardOptions o;
        o.totalMoney = start;
        o.income = 5.0f;
        Yard yard(o);
        yard.AddWorker(WorkerTier::Worker2, {4, 0, -2}, yard.spots[2]);
        yard.AddWorker(WorkerTier::Worker2, {4, 0, 2}, yard.spots[9]);
        yard.Run(30.0f);
        yard.gm->isSell = true;  // no more lays; the last payouts land
        yard.Run(1.0f);
        const int laid = yard.data.brickPointIndex;
        ASSERT_GE(laid, 20);
        EXPECT_EQ(yard.data.totalMoney, start + 5.0 * laid);
        EXPECT_EQ(yard.moneyLabel->text, engine::FormatFixed1(start + 5.0 * laid));
        // The save holds the money to the brick.
        brick::SaveManager::SaveData(yard.data);
        brick::GameData saved;
        ASSERT_TRUE(brick::SaveManager::Parse(engine::ReadWholeFile(brick::SaveManager::SavePath()).value_or(""), saved));
        EXPECT_EQ(saved.totalMoney, start + 5.0 * laid);
    }
    // The label of a billion and a brick.
    EXPECT_EQ(engine::FormatFixed1(1e9 + 5.0), "1000000005.0");
}

TEST(Payout, NothingWhenTheClaimedPointIsGone) {
    Yard yard;
    SoundCounter sounds;
    auto& w = yard.AddWorker(WorkerTier::Worker, {4, 0, 0}, yard.spots[5]);
    yard.Run(15.0f, [&] { return yard.data.brickPointIndex == 1; });
    ASSERT_EQ(yard.data.brickPointIndex, 1);
    yard.data.brickPointIndex = 0;  // a new building began meanwhile
    yard.Run(1.0f, [&] { return Yard::Holder(w).ChildCount() > 0; });
    EXPECT_EQ(yard.data.totalMoney, 10.0f);
    EXPECT_EQ(sounds.count, 0);
    EXPECT_EQ(yard.scene.Find("money"), nullptr);
}

// The building-complete check clears the site's bricks at once; a brick laid just before is paid all the
// same, on time, with its popup and its sound.
TEST(Payout, ABrickClearedAwayBeforeItsTurnEndsIsStillPaid) {
    Yard yard;
    SoundCounter sounds;
    yard.AddWorker(WorkerTier::Worker, {4, 0, 0}, yard.spots[5]);
    yard.Run(15.0f, [&] { return yard.data.brickPointIndex == 1; });
    ASSERT_EQ(yard.site->ChildCount(), 1);
    const double laidAt = yard.scene.Time();
    yard.scene.Destroy(yard.site->Child(0));
    double paidAt = -1;
    bool popup = false;
    yard.Run(1.0f, [&] {
        if (paidAt < 0 && yard.data.totalMoney != 10.0f) {
            paidAt = yard.scene.Time();
            popup = yard.scene.Find("money") != nullptr;
        }
        return false;
    });
    EXPECT_EQ(yard.site->ChildCount(), 0);
    EXPECT_EQ(yard.data.totalMoney, 11.5f);
    EXPECT_NEAR(paidAt - laidAt, 0.5, kDt + kEps);
    EXPECT_TRUE(popup);
    EXPECT_EQ(sounds.count, 1);
}

// The bar grows by a single-precision 1/405 per brick: 405 of them do not quite make 1, one more holds it at 1.
TEST(Progress, BarIsTheSinglePrecisionSumAndHeldAtOne) {
    Yard yard;
    yard.gm->speed = 8.0f;  // shorter trips; the pace of laying does not depend on it
    yard.gm->acceleration = 16.0f;
    auto& w = yard.AddWorker(WorkerTier::Worker4, {4, 0, 0}, yard.spots[5]);
    yard.Run(300.0f, [&] { return yard.data.brickPointIndex == 405 && !Yard::Wm(w).Put; });
    ASSERT_EQ(yard.data.brickPointIndex, 405);
    float sum = 0.0f;
    for (int k = 0; k < 405; ++k) sum += 1.0f / 405.0f;
    EXPECT_EQ(yard.bar->fillAmount, sum);
    EXPECT_LT(sum, 1.0f);
    yard.Run(30.0f, [&] { return yard.data.brickPointIndex > 405; });
    yard.Run(kDt);
    EXPECT_EQ(yard.bar->fillAmount, 1.0f);
}

// Two first-tier workers and one second-tier worker walk the loop for two minutes.
TEST(Crew, BricksAndMoneyGrowTogether) {
    Yard yard;
    SoundCounter sounds;
    engine::Random& rng = yard.scene.Rng();
    std::vector<engine::GameObject*> crew;
    const std::pair<WorkerTier, int> hires[] = {{WorkerTier::Worker, 0}, {WorkerTier::Worker, 1}, {WorkerTier::Worker2, 2}};
    for (const auto& [tier, n] : hires) {
        const float x = float(rng.Range(-3, 3)), z = float(rng.Range(-3, 3));
        crew.push_back(&yard.AddWorker(tier, {x, 0, z}, yard.spots[size_t(4 * n)]));
    }
    std::vector<int> visits(crew.size(), 0);
    std::vector<bool> inside(crew.size(), false);
    std::vector<double> lays;
    int last = 0;
    const auto paid = [&] { return int((yard.data.totalMoney - 10.0f) / 1.5f + 0.5f); };
    yard.Run(120.0f, [&] {
        for (size_t i = 0; i < crew.size(); ++i) {
            const bool in = Yard::Wm(*crew[i]).isTake;
            if (in && !inside[i]) ++visits[i];
            inside[i] = in;
        }
        for (; last < yard.data.brickPointIndex; ++last) lays.push_back(yard.scene.Time());
        // Every laid brick has paid, except those laid within the last half second.
        const double now = yard.scene.Time();
        const int recent = int(std::count_if(lays.begin(), lays.end(), [&](double t) { return t > now - 0.5 - 1.5 * kDt; }));
        const int pending = yard.data.brickPointIndex - paid();
        EXPECT_GE(pending, 0) << "at " << now << " s";
        EXPECT_LE(pending, recent) << "at " << now << " s";
        EXPECT_EQ(sounds.count, paid()) << "at " << now << " s";
        return HasFailure();  // the first frame that breaks the books ends the run
    });
    if (HasFailure()) return;
    for (size_t i = 0; i < crew.size(); ++i) EXPECT_GE(visits[i], 5) << "worker " << i;
    const int laid = yard.data.brickPointIndex;
    EXPECT_GE(laid, 40);

    // Stop the laying, let the last payouts land: every brick paid exactly once.
    yard.gm->isSell = true;
    yard.Run(1.0f);
    EXPECT_EQ(yard.data.brickPointIndex, laid);
    float money = 10.0f;
    for (int k = 0; k < laid; ++k) money += 1.5f;
    EXPECT_EQ(yard.data.totalMoney, money);
    EXPECT_EQ(yard.moneyLabel->text, engine::FormatFixed1(money));
    // One brick per point, in laying order.
    ASSERT_EQ(yard.site->ChildCount(), laid);
    for (int k = 0; k < laid; ++k)
        EXPECT_LT(glm::distance(yard.site->Child(k)->Position(), Yard::PointPosition(k)), 1e-3f) << k;
    EXPECT_EQ(yard.brickArea->ChildCount(), 1);
}

// The loop goes on from a volume entered only once: a worker that stays inside the site's volume on its
// way to the truck and back (placed inside it, as a restored crew can be), or inside the truck's volume
// on its way to the site and back, still walks to its spot and lays load after load.
TEST(Crew, WorkersInsideAVolumeTheyNeverLeaveKeepMakingTrips) {
    struct Case {
        const char* name;
        glm::vec3 truckVolume, siteVolume;
        glm::vec3 start;
    };
    const Case cases[] = {
        {"the site's volume reaches over the truck", {1.5f, 1.5f, 4.0f}, {16.0f, 2.0f, 5.0f}, {-5.0f, 0.0f, 1.0f}},
        {"the truck's volume reaches over the site", {17.0f, 1.5f, 4.0f}, {2.0f, 2.0f, 2.5f}, {4.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        YardOptions o;
        o.truckVolume = c.truckVolume;
        o.siteVolume = c.siteVolume;
        Yard yard(o);
        engine::GameObject* crew[2] = {&yard.AddWorker(WorkerTier::Worker2, c.start, yard.spots[3]),
                                       &yard.AddWorker(WorkerTier::Worker4, c.start + glm::vec3(0, 0, -2), yard.spots[8])};
        // Trips: walks up to the spot, and laying sequences begun with a load.
        int atSpot[2] = {0, 0}, loadsLaid[2] = {0, 0};
        bool wasAtSpot[2] = {false, false}, wasLaying[2] = {false, false};
        yard.Run(40.0f, [&] {
            for (int i = 0; i < 2; ++i) {
                brick::WorkerManager& w = Yard::Wm(*crew[i]);
                const bool spot = FlatDistance(crew[i]->Position(), w.brickTarget->Position()) < 1.0f;
                atSpot[i] += spot && !wasAtSpot[i];
                loadsLaid[i] += w.Put && !wasLaying[i] && !w.carryingBricks.empty();
                wasAtSpot[i] = spot;
                wasLaying[i] = w.Put;
            }
            return false;
        });
        for (int i = 0; i < 2; ++i) {
            EXPECT_GE(atSpot[i], 3) << "worker " << i;
            EXPECT_GE(loadsLaid[i], 3) << "worker " << i;
        }
        // Their loads are on the building: 3 and 27 a trip.
        EXPECT_GE(yard.site->ChildCount(), 3 * (3 + 27));
    }
}

}  // namespace
