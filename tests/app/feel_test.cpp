// A sound for every action, heard as the player hears it, and a buzz in the hand for the purchases, the
// sale and the finished building: the game's loop fed a finger's presses on the buttons, headless,
// through devices that keep what they played. The crew's own sounds (the bricks) are left out of what
// is listened for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/game_loop.h"
#include "content/world/game_world.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/platform/haptics.h"
#include "engine/ui/ui.h"
#include "tests/recording_audio.h"
#include "tests/scratch_dir.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

// A phone's vibrator that keeps each buzz's length.
class RecordingHaptics final : public engine::Haptics {
public:
    void Vibrate(int milliseconds) override { buzzes.push_back(milliseconds); }
    std::vector<int> buzzes;
};

class Feel : public ::testing::Test {
protected:
    void SetUp() override { engine::SetLogSink([](const std::string&) {}); }
    void TearDown() override {
        loop.reset();
        world.reset();
        engine::SetLogSink(nullptr);
    }
    void Start(const std::string& save) {
        engine::WriteFileAtomic((dir / "GameData.txt").string(), save);
        content::WorldOptions wo;
        wo.dataDir = dir.String();
        wo.audio = &device;
        wo.haptics = &haptics;
        world = std::make_unique<content::GameWorld>(wo);
        loop = std::make_unique<app::GameLoop>(*world, app::Options{});
        Step();
    }
    void Step(const engine::PointerState* pointer = nullptr) {
        app::FrameInput in;
        in.dt = kDt;
        in.pointer = pointer;
        loop->Step(in);
    }
    void Seconds(float s) {
        for (int i = 0; i < int(s / kDt + 0.5f); ++i) Step();
    }
    // A finger down and up on an interface element, in pixels of the game's 720 x 1280 view.
    void Tap(engine::GameObject& element) {
        const glm::vec4 r = engine::SubtreeRect(element);
        engine::PointerState p;
        p.position = {r.x + 0.5f * r.z, 1280.0f - (r.y + 0.5f * r.w)};
        p.down = p.held = true;
        Step(&p);
        p.down = p.held = false;
        p.up = true;
        Step(&p);
    }
    // What was heard since `from`, but the bricks.
    std::vector<std::string> Heard(size_t from) {
        const std::vector<std::string> clips = {"ButtonSound", "RefusedSound", "PurchaseSound", "MergeSound",
                                                "CashSound", "CompleteSound", "BuildingJumpSound"};
        std::vector<std::string> out;
        for (const std::string& n : device.Names(world->Scene().GetResources(), clips, from))
            if (n != "?") out.push_back(n);
        return out;
    }

    test_support::ScratchDir dir{"feel"};
    test_support::RecordingAudioDevice device;
    RecordingHaptics haptics;
    std::unique_ptr<content::GameWorld> world;
    std::unique_ptr<app::GameLoop> loop;
};

using Names = std::vector<std::string>;

// The panel: a press pops and a purchase rings; a press on a grey button bonks and buys nothing; a
// merge pops again when its three become one.
TEST_F(Feel, EveryPressIsHeardAndAPurchaseRingsAfterIt) {
    Start("{\"totalMoney\":60,\"worker\":0,\"worker2\":2,\"mergeMoney\":40,\"incomeMoney\":1000,\"tapIndex\":5}");
    const content::UiHandles& ui = world->Ui();
    size_t from = device.plays.size();
    Tap(*ui.hireButton);
    EXPECT_EQ(Heard(from), (Names{"ButtonSound", "PurchaseSound"})) << "a hire";
    from = device.plays.size();
    Tap(*ui.incomeButton);
    EXPECT_EQ(Heard(from), Names{"RefusedSound"}) << "the income is out of reach";
    from = device.plays.size();
    Tap(*ui.mergeButton);
    Seconds(1.2f);
    EXPECT_EQ(Heard(from), (Names{"ButtonSound", "PurchaseSound", "MergeSound"})) << "a merge";
    from = device.plays.size();
    Tap(*ui.settingsButton);
    EXPECT_EQ(Heard(from), Names{"ButtonSound"}) << "the gear";
    // Felt: the hire and the merge; not the refused press, nor the gear.
    EXPECT_EQ(haptics.buzzes, (std::vector<int>{25, 25}));
}

// A finished building chimes; the sale's seven bills land with seven cash pings, and the building's
// jump thumps; a press on the locked sell button bonks.
TEST_F(Feel, TheMomentsOfALevelAreHeard) {
    Start("{\"sellIndex\":1,\"brickPointIndex\":405,\"tapIndex\":5}");
    size_t from = 0;
    Seconds(0.6f);
    EXPECT_EQ(Heard(from), Names{"CompleteSound"});
    from = device.plays.size();
    Tap(*world->Ui().sellButton);
    Tap(*world->Ui().sellButton);
    Seconds(3.2f);
    const Names heard = Heard(from);
    const Names want = {"ButtonSound", "RefusedSound", "CashSound", "CashSound", "CashSound", "CashSound",
                        "CashSound", "CashSound", "CashSound", "BuildingJumpSound"};
    EXPECT_EQ(heard, want);
    // Felt: the finished building, the press of SELL, the building landing on the truck.
    EXPECT_EQ(haptics.buzzes, (std::vector<int>{70, 50, 90}));
}

// With the vibration off (the player's setting on the scene's haptics), nothing buzzes.
TEST_F(Feel, WithTheVibrationOffNothingBuzzes) {
    Start("{\"totalMoney\":60,\"worker\":0,\"worker2\":2,\"tapIndex\":5}");
    world->Scene().GetSystem<engine::HapticsSystem>()->enabled = false;
    Tap(*world->Ui().hireButton);
    world->Data().brickPointIndex = 405;
    Seconds(4.0f);
    EXPECT_TRUE(haptics.buzzes.empty());
}

}  // namespace
