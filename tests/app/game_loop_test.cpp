// The per-frame step every platform drives: what the player keeps when the platform says the game is
// hidden, unfocused or left.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/game_loop.h"
#include "app/leave_panel.h"
#include "content/world/game_world.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "game/state/game_manager.h"
#include "game/state/save_manager.h"

namespace {

namespace fs = std::filesystem;

class GameLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SetLogSink([](const std::string&) {});
        dir_ = fs::temp_directory_path() / ("brick_loop_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        content::WorldOptions wo;
        wo.dataDir = dir_.string();
        world_ = std::make_unique<content::GameWorld>(wo);
        loop_ = std::make_unique<app::GameLoop>(*world_, app::Options{});
    }
    void TearDown() override {
        loop_.reset();
        world_.reset();
        fs::remove_all(dir_);
    }
    app::FrameResult Step(engine::PlatformEvents ev = {}, const engine::PointerState* pointer = nullptr) {
        app::FrameInput in;
        in.dt = 1.0f / 60.0f;
        in.events = ev;
        in.pointer = pointer;
        return loop_->Step(in);
    }
    // A finger's press and release on a button of the leave card; the result of the release.
    app::FrameResult Press(app::LeavePanel::Choice c) {
        engine::PointerState p;
        p.position = app::LeavePanel::PressPoint(c, world_->Screen());
        p.down = p.held = true;
        Step({}, &p);
        p.down = p.held = false;
        p.up = true;
        return Step({}, &p);
    }
    std::string SavePath() const { return (dir_ / "GameData.txt").string(); }
    // The save file holds exactly the live record (its money with the bricks laid but not yet paid).
    void ExpectSavedNow() const {
        const auto text = engine::ReadWholeFile(SavePath());
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, brick::SaveManager::Serialize(brick::GameManager::instance->SavedData()));
    }

    fs::path dir_;
    std::unique_ptr<content::GameWorld> world_;
    std::unique_ptr<app::GameLoop> loop_;
};

TEST_F(GameLoopTest, AnUnfocusedOrUnseenGameStandsStillUntilItReturns) {
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(Step().ran);
    const double before = world_->Scene().Time();
    engine::PlatformEvents lost;
    lost.focusLost = true;
    EXPECT_FALSE(Step(lost).ran);
    for (int i = 0; i < 30; ++i) EXPECT_FALSE(Step().ran);
    EXPECT_EQ(world_->Scene().Time(), before);
    engine::PlatformEvents gained;
    gained.focusGained = true;
    EXPECT_TRUE(Step(gained).ran);
    EXPECT_GT(world_->Scene().Time(), before);
    // Out of sight (a minimised window, a hidden tab): no frame, until it is seen again.
    const double seen = world_->Scene().Time();
    app::FrameInput hidden;
    hidden.dt = 1.0f / 60.0f;
    hidden.visible = false;
    for (int i = 0; i < 30; ++i) EXPECT_FALSE(loop_->Step(hidden).ran);
    EXPECT_EQ(world_->Scene().Time(), seen);
    EXPECT_TRUE(Step().ran);
}

TEST_F(GameLoopTest, GoingToTheBackgroundSavesAndBackAsksBeforeItLeavesSaved) {
    // Earn something first, so the save differs from the one written at the start.
    for (int i = 0; i < 60 * 8; ++i) Step();
    fs::remove(SavePath());
    engine::PlatformEvents hidden;
    hidden.enteredBackground = true;
    EXPECT_TRUE(Step(hidden).ran);
    ExpectSavedNow();
    // Back asks first; back again, or STAY, keeps playing; LEAVE saves and leaves. Quit just leaves.
    engine::PlatformEvents back;
    back.backPressed = true;
    for (int i = 0; i < 60 * 3; ++i) Step();
    fs::remove(SavePath());
    for (int ask = 0; ask < 2; ++ask) {
        app::FrameResult r = Step(back);
        EXPECT_FALSE(r.quit);
        EXPECT_TRUE(r.ran) << "the game plays on under the card";
        EXPECT_TRUE(loop_->LeaveOpen());
        r = ask == 0 ? Step(back) : Press(app::LeavePanel::Choice::Stay);
        EXPECT_FALSE(r.quit);
        EXPECT_FALSE(loop_->LeaveOpen());
    }
    EXPECT_FALSE(fs::exists(SavePath())) << "asking saves nothing";
    Step(back);
    const app::FrameResult left = Press(app::LeavePanel::Choice::Leave);
    EXPECT_TRUE(left.quit);
    ExpectSavedNow();
    for (int i = 0; i < 60 * 3; ++i) Step();
    fs::remove(SavePath());
    engine::PlatformEvents quit;
    quit.quit = true;
    const app::FrameResult r = Step(quit);
    EXPECT_TRUE(r.quit);
    EXPECT_FALSE(r.ran);
    ExpectSavedNow();
}

}  // namespace
