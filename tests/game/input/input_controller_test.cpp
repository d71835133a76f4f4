// Taps, the speed-up meter and the two tap hints, through the frame loop with the pointer fed per frame.
#include <cmath>
#include <limits>
#include <vector>

#include "game/input/input_controller.h"
#include "input_world.h"

namespace {

using input_test::InputWorld;
using input_test::kDt;

struct Level {
    float speed, acceleration, animSpeed;
};
constexpr Level kLevels[] = {{4, 8, 1}, {5, 10, 1.25f}, {6, 15, 1.5f}, {7, 20, 1.75f}, {8, 25, 2}};
constexpr Level kUntouched{-1, -1, -1};

struct TapWorld : InputWorld {
    brick::InputController* controller = nullptr;
    engine::GameObject* reminder = nullptr;
    engine::GameObject* firstUse = nullptr;

    explicit TapWorld(int tapIndex = 0) {
        data.tapIndex = tapIndex;
        reminder = &scene.CreateObject("TapToSpeedUp", canvas);
        reminder->SetActive(false);
        firstUse = &scene.CreateObject("TapTapTap", canvas);
        controller = &scene.CreateObject("InputController").AddComponent<brick::InputController>();
        controller->manager = gm;
        controller->tapToSpeedUp = reminder;
        controller->tapTapTap = firstUse;
        scene.Load();
    }
    int LevelNow() const {
        for (int k = 0; k < 5; ++k)
            if (gm->speed == kLevels[k].speed) return k + 1;
        return 0;
    }
};

void ExpectLevel(const brick::GameManager& gm, Level l, const std::string& why) {
    EXPECT_EQ(gm.speed, l.speed) << why;
    EXPECT_EQ(gm.acceleration, l.acceleration) << why;
    EXPECT_EQ(gm.animSpeed, l.animSpeed) << why;
}

// The meter value that one frame's drain turns into exactly `after` (no drain below -0.1).
float MeterBefore(float after) {
    if (after < -0.1f) return after;
    float v = after + kDt;
    for (int i = 0; i < 64 && v - kDt != after; ++i) v = std::nextafter(v, v - kDt < after ? 10.0f : -10.0f);
    EXPECT_EQ(v - kDt, after);
    return v;
}

TEST(InputController, SpeedLevelBoundaries) {
    struct Case {
        float meterAfterDrain;
        Level expected;
    };
    const Case cases[] = {
        {2.5f, kLevels[4]},
        {std::nextafter(1.9f, 2.0f), kLevels[4]},
        {1.9f, kLevels[3]},  // "greater than", so exactly 1.9 is not yet the top level
        {std::nextafter(1.4f, 2.0f), kLevels[3]},
        {1.4f, kLevels[2]},
        {0.9f, kLevels[1]},
        {0.4f, kLevels[0]},
        {-0.49f, kLevels[0]},
        {-0.5f, kUntouched},  // no row holds: the values stay
        {-3.0f, kUntouched},
    };
    for (const Case& c : cases) {
        TapWorld w;
        w.gm->speed = w.gm->acceleration = w.gm->animSpeed = -1;
        w.gm->speedCooldown = MeterBefore(c.meterAfterDrain);
        w.Frame(false);
        const std::string why = "meter " + std::to_string(c.meterAfterDrain);
        EXPECT_EQ(w.gm->speedCooldown, c.meterAfterDrain) << why;
        ExpectLevel(*w.gm, c.expected, why);
    }
}

TEST(InputController, TapAddsHalfASecondOnlyUpToTwo) {
    struct Case {
        float before, afterTapFrame;
    };
    const Case cases[] = {
        {2.0f, 2.5f - kDt},   // exactly 2 still takes the half second, before the frame's drain
        {2.05f, 2.05f - kDt}, // above 2 the tap adds nothing
        {1.0f, 1.5f - kDt},
    };
    for (const Case& c : cases) {
        TapWorld w;
        w.gm->speedCooldown = c.before;
        w.Frame(true);
        EXPECT_EQ(w.gm->speedCooldown, c.afterTapFrame) << "from " << c.before;
        EXPECT_EQ(w.data.tapIndex, 1);
    }
}

TEST(InputController, QuickTapsFromADrainedMeterSelectTheirLevel) {
    for (int k = 1; k <= 5; ++k) {
        TapWorld w;
        w.Idle(60);  // from 0 the meter drains and comes to rest just below -0.1
        ASSERT_LT(w.gm->speedCooldown, -0.1f);
        ASSERT_GE(w.gm->speedCooldown, -0.1f - 2 * kDt);
        ExpectLevel(*w.gm, kLevels[0], "drained");
        for (int t = 0; t < k; ++t) w.Tap();
        EXPECT_EQ(w.LevelNow(), k) << k << " taps, meter " << w.gm->speedCooldown;
        EXPECT_EQ(w.data.tapIndex, k);
    }
}

TEST(InputController, AfterFiveTapsTheLevelFallsBackInHalfSecondSteps) {
    TapWorld w;
    w.Idle(60);
    for (int t = 0; t < 5; ++t) w.Tap();
    ASSERT_EQ(w.LevelNow(), 5);
    const double lastTap = w.scene.Time() - kDt;  // the last tap went down one frame ago
    std::vector<std::pair<int, double>> changes;  // (new level, time since the last tap)
    for (int i = 0; i < 5 * 60; ++i) {
        const int before = w.LevelNow();
        w.Frame(false);
        if (w.LevelNow() != before) changes.push_back({w.LevelNow(), w.scene.Time() - lastTap});
    }
    ASSERT_EQ(changes.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(changes[size_t(i)].first, 4 - i);
        if (i > 0) {
            EXPECT_NEAR(changes[size_t(i)].second - changes[size_t(i - 1)].second, 0.5, 1.5 * kDt);
        }
    }
    EXPECT_NEAR(changes.back().second, 2.0, 0.2);  // level 1 about 2 s after the last tap, and it stays
    ExpectLevel(*w.gm, kLevels[0], "rested");
}

TEST(InputController, NewGameHintsFollowTheFourthTap) {
    TapWorld w(0);
    EXPECT_TRUE(w.firstUse->ActiveSelf());
    // Three taps, long waits between: no reminder before the player has learnt to tap.
    for (int t = 0; t < 3; ++t) {
        w.Frame(true);
        for (int i = 0; i < 6 * 60; ++i) {
            w.Frame(false);
            ASSERT_FALSE(w.reminder->ActiveSelf()) << "tap " << t + 1 << " frame " << i;
        }
        EXPECT_TRUE(w.firstUse->ActiveSelf());
    }
    // The fourth tap hides the first-use hint in its own frame.
    w.Frame(true);
    EXPECT_FALSE(w.firstUse->ActiveSelf());
    EXPECT_FALSE(w.reminder->ActiveSelf());
    const double fourthTap = w.scene.Time() - kDt;  // when the frame began
    double shownAfter = -1;
    for (int i = 0; i < 8 * 60; ++i) {
        w.Frame(false);
        if (shownAfter < 0 && w.reminder->ActiveSelf()) shownAfter = w.scene.Time() - fourthTap;
        if (shownAfter >= 0) {
            ASSERT_TRUE(w.reminder->ActiveSelf()) << "the reminder stays until a tap";
        }
    }
    EXPECT_NEAR(shownAfter, 4.9, 1.5 * kDt);
    // Any tap hides it at once; the first-use hint never returns.
    w.Frame(true);
    EXPECT_FALSE(w.reminder->ActiveSelf());
    w.Idle(60);
    EXPECT_FALSE(w.firstUse->ActiveSelf());
    EXPECT_EQ(w.data.tapIndex, 5);
}

TEST(InputController, ResumedGameHintsAtCreationAndAfterStart) {
    struct Case {
        int tapIndex;
        bool firstUseAfterCreation;
        bool reminderShows;
    };
    const Case cases[] = {{3, true, false}, {4, false, true}, {40, false, true}};
    for (const Case& c : cases) {
        TapWorld w(c.tapIndex);  // loaded: the creation hooks have run, no frame yet
        EXPECT_EQ(w.firstUse->ActiveSelf(), c.firstUseAfterCreation) << c.tapIndex;
        double shownAt = -1;
        for (int i = 0; i < 6 * 60 && shownAt < 0; ++i) {
            w.Frame(false);
            if (w.reminder->ActiveSelf()) shownAt = w.scene.Time();
        }
        if (c.reminderShows) {
            EXPECT_NEAR(shownAt, 4.9, 1.5 * kDt) << c.tapIndex;
        } else {
            EXPECT_LT(shownAt, 0) << c.tapIndex;
        }
    }
}

// The tap count stops at the 32-bit limit: wrapped to the most negative value, the player would count as
// new and never see the reminder again.
TEST(InputController, TheTapCountStopsAtTheLargest32BitValue) {
    TapWorld w(std::numeric_limits<int32_t>::max() - 1);
    for (int i = 0; i < 3; ++i) w.Tap();
    EXPECT_EQ(w.data.tapIndex, std::numeric_limits<int32_t>::max());
    EXPECT_FALSE(w.firstUse->ActiveSelf());
    w.Idle(int(5.0f / kDt));
    EXPECT_TRUE(w.reminder->ActiveSelf());
}

TEST(InputController, SellingAndLayingFreezeTheSpeedButNotTheMeter) {
    struct Case {
        bool isSell, isPut;
    };
    for (const Case& c : {Case{true, false}, Case{false, true}}) {
        TapWorld w(10);
        w.Idle(6 * 60);  // the reminder is up
        ASSERT_TRUE(w.reminder->ActiveSelf());
        w.gm->isSell = c.isSell;
        w.gm->isPut = c.isPut;
        w.gm->speed = w.gm->acceleration = w.gm->animSpeed = 0;  // as the sale leaves them
        w.Frame(false);
        EXPECT_EQ(w.reminder->ActiveSelf(), !c.isSell) << "only a sale hides the reminder";
        for (int t = 0; t < 5; ++t) w.Tap();
        EXPECT_GT(w.gm->speedCooldown, 1.9f) << "the meter still fills";
        EXPECT_EQ(w.data.tapIndex, 15);
        ExpectLevel(*w.gm, {0, 0, 0}, c.isSell ? "selling" : "laying");
        w.Idle(6 * 60);
        EXPECT_EQ(w.reminder->ActiveSelf(), !c.isSell);
        ExpectLevel(*w.gm, {0, 0, 0}, "still frozen");
        // Released, the next frame writes the level again.
        w.gm->isSell = w.gm->isPut = false;
        w.Frame(false);
        ExpectLevel(*w.gm, kLevels[0], "released");
        EXPECT_TRUE(w.reminder->ActiveSelf());
    }
}

// Taps on the panel count like any other tap.
TEST(InputController, TapsOnTheInterfaceCount) {
    TapWorld w;
    w.Idle(60);
    w.Frame(true, input_test::kPanelSpot);
    w.Frame(false, input_test::kPanelSpot);
    EXPECT_EQ(w.data.tapIndex, 1);
    EXPECT_GT(w.gm->speedCooldown, 0.3f);
}

}  // namespace
