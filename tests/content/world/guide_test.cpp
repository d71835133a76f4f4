// The guided start, played as a new player plays it, headless through the game's loop: the hand
// points at HIRE, MERGE and INCOME in turn, each step ends when the player does it, a step done before
// its turn is never shown, and the progress kept beside the save brings none of it back after a
// restart. Checked by where the hand is on the screen and by the files in the data folder.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "content/world/game_world.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "tests/content/world/world_from_save.h"
#include "tests/scratch_dir.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

class Guide : public ::testing::Test {
protected:
    void SetUp() override { engine::SetLogSink([](const std::string&) {}); }
    void TearDown() override {
        world.reset();
        engine::SetLogSink(nullptr);
    }
    // A world on the data folder as it is (no files: a new player).
    void Open() {
        world.reset();
        content::WorldOptions o;
        o.dataDir = dir.String();
        world = std::make_unique<content::GameWorld>(o);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world->Frame(kDt);
    }
    void Tap() {
        world->Input().SetPointer(true, {360, 500});
        Frames(1);
        world->Input().SetPointer(false, {360, 500});
        Frames(1);
    }
    engine::GameObject& Ui(const std::string& name) {
        engine::GameObject* found = test_support::FindNamed(*world->Ui().canvas.Get(), name);
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    engine::GameObject& Button(int i) {
        const content::UiHandles& ui = world->Ui();
        return *(i == 0 ? ui.hireButton : i == 1 ? ui.mergeButton : ui.incomeButton).Get();
    }
    // Which button the hand points at now (its fingertip, a tenth down its picture, on the button): 0
    // hire, 1 merge, 2 income; -1 when no hand shows; -2 when it shows elsewhere.
    int Pointing() {
        engine::GameObject& hand = Ui("GuideHand");
        if (!hand.ActiveInHierarchy()) return -1;
        const glm::vec4 h = engine::SubtreeRect(hand);
        const glm::vec2 tip(h.x + 0.42f * h.z, h.y + h.w * (1.0f - 0.16f));
        for (int i = 0; i < 3; ++i) {
            const glm::vec4 b = engine::SubtreeRect(Button(i));
            if (tip.x > b.x && tip.x < b.x + b.z && tip.y > b.y && tip.y < b.y + b.w) return i;
        }
        return -2;
    }
    // Plays on (the crew earns) until the button can be pressed, then a second more for the hand to glide.
    void UntilReady(int i, float most = 120.0f) {
        int frames = 0;
        while (!Button(i).GetComponent<engine::Button>()->interactable && frames++ < int(most / kDt)) Frames(1);
        Frames(60);
    }
    bool Press(int i) {
        const bool pressed = Button(i).GetComponent<engine::Button>()->Click();
        Frames(2);
        return pressed;
    }
    nlohmann::json Kept() {
        return nlohmann::json::parse(engine::ReadWholeFile((dir / "guide.json").string()).value_or(""), nullptr, false);
    }

    test_support::ScratchDir dir{"guide"};
    std::unique_ptr<content::GameWorld> world;
};

// From a fresh save to the end: the tap hint first, then HIRE, MERGE and INCOME, each ending with its
// press; a restart half-way goes on where it was, one at the end shows no hand again, and the save
// keeps its sixteen fields.
TEST_F(Guide, ANewPlayerIsShownHireMergeAndIncomeOnceEach) {
    Open();
    Frames(10);
    EXPECT_TRUE(Ui("TapTapTap").ActiveInHierarchy());
    EXPECT_EQ(Pointing(), -1) << "the tap hint comes first";
    for (int i = 0; i < 4; ++i) Tap();
    EXPECT_FALSE(Ui("TapTapTap").ActiveInHierarchy());
    Frames(60);
    EXPECT_EQ(Pointing(), 0) << "HIRE, affordable from the start";
    EXPECT_NE(Ui("GuideLine").GetComponent<engine::Text>()->text.find("Hire"), std::string::npos);
    ASSERT_TRUE(Press(0));
    EXPECT_EQ(Pointing(), -1) << "the hire is done; no tier has three yet";
    // The player leaves and comes back: the hire stays done.
    world->Leave();
    Open();
    Frames(10);
    EXPECT_FALSE(Ui("TapTapTap").ActiveInHierarchy());
    // A second hire makes three of a tier: MERGE once it is affordable (the hand does not ask for the hire).
    UntilReady(0);
    EXPECT_EQ(Pointing(), -1);
    ASSERT_TRUE(Press(0));
    UntilReady(1);
    EXPECT_EQ(Pointing(), 1);
    ASSERT_TRUE(Press(1));
    Frames(70);  // the merge's second
    UntilReady(2);
    EXPECT_EQ(Pointing(), 2);
    ASSERT_TRUE(Press(2));
    EXPECT_EQ(Pointing(), -1);
    EXPECT_EQ(Kept(), nlohmann::json::parse(R"({"hire":true,"merge":true,"income":true})"));
    // Restarted with money for everything: no hand, ever.
    world.reset();
    std::string save = engine::ReadWholeFile((dir / "GameData.txt").string()).value();
    nlohmann::json record = nlohmann::json::parse(save);
    EXPECT_EQ(record.size(), 16u) << save;
    record["totalMoney"] = 5000;
    engine::WriteFileAtomic((dir / "GameData.txt").string(), record.dump());
    Open();
    for (int f = 0; f < 600; ++f) {
        Frames(1);
        ASSERT_EQ(Pointing(), -1) << "frame " << f;
    }
}

// A step done before its turn never shows; the next one still does.
TEST_F(Guide, AStepDoneBeforeItsTurnIsNeverShown) {
    struct Case {
        const char* name;
        int early;                 // the button pressed before its step comes
        std::vector<int> shown;    // the steps the hand then points at, in order, pressing each
    };
    const Case cases[] = {
        {"hire while the tap hint shows", 0, {1, 2}},
        {"income before anything", 2, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Reset();
        Open();
        Frames(10);
        ASSERT_TRUE(Press(c.early));
        for (int i = 0; i < 4; ++i) Tap();
        // Hires enough for three of a tier, pressing whatever the hand shows when it shows.
        size_t next = 0;
        for (int f = 0; f < int(240.0f / kDt) && next < c.shown.size(); ++f) {
            Frames(1);
            const int p = Pointing();
            ASSERT_NE(p, c.early) << "frame " << f;
            if (p == c.shown[next] && f % 30 == 0) {
                ASSERT_TRUE(Press(p));
                ++next;
            } else if (p == -1 && f % 30 == 0 && world->Data().worker2 < 3 &&
                       Button(0).GetComponent<engine::Button>()->interactable) {
                Press(0);  // the player hires on their own
            }
        }
        EXPECT_EQ(next, c.shown.size());
    }
}

// A game that was under way before the guide existed (or whose progress file is damaged) is not guided;
// a player who never taps still gets the HIRE hand, beside the tap hint, once HIRE has waited a while.
TEST_F(Guide, AGameUnderWayIsNotGuidedAndAPlayerWhoDoesNotTapIsShownHire) {
    engine::WriteFileAtomic((dir / "GameData.txt").string(), R"({"tapIndex":12,"brickPointIndex":40,"totalMoney":500})");
    Open();
    for (int f = 0; f < 600; ++f) {
        Frames(1);
        ASSERT_EQ(Pointing(), -1) << "frame " << f;
    }
    EXPECT_EQ(Kept(), nlohmann::json::parse(R"({"hire":true,"merge":true,"income":true})"));
    // A damaged progress file with that save: not guided either, and mended.
    world.reset();
    engine::WriteFileAtomic((dir / "guide.json").string(), "{\"hire\":tr");
    Open();
    for (int f = 0; f < 120; ++f) {
        Frames(1);
        ASSERT_EQ(Pointing(), -1) << "frame " << f;
    }
    EXPECT_EQ(Kept(), nlohmann::json::parse(R"({"hire":true,"merge":true,"income":true})"));
    dir.Reset();
    Open();
    Frames(int(3.0f / kDt));
    EXPECT_EQ(Pointing(), -1);
    Frames(int(4.0f / kDt));
    EXPECT_TRUE(Ui("TapTapTap").ActiveInHierarchy());
    EXPECT_EQ(Pointing(), 0);
}

}  // namespace
