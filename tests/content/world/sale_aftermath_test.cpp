// The end of a building played fast, as a keen player does (the speed-up meter kept full): every brick
// laid is paid.
#include <gtest/gtest.h>

#include <filesystem>
#include <unordered_map>

#include <fmt/core.h>

#include "content/game_world.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "game/input/autoplayer.h"
#include "game/site/brick_manager.h"
#include "game/site/building_manager.h"
#include "game/state/building_stage.h"
#include "game/state/game_manager.h"
#include "game/workers/worker_manager.h"

namespace {

namespace fs = std::filesystem;
constexpr float kDt = 1.0f / 60.0f;
constexpr int kStartBricks = 330;  // of the hut's 405
constexpr float kIncome = 1.5f;

// A crew with first-tier workers in it, prices out of reach: the player taps fast and sells, nothing else.
class SaleAftermath : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SetLogSink([](const std::string&) {});
        dir = fs::temp_directory_path() /
              ("brick_aftermath_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        engine::WriteFileAtomic(
            (dir / "GameData.txt").string(),
            fmt::format("{{\"totalMoney\":0,\"income\":{},\"workerMoney\":1e9,\"mergeMoney\":1e9,\"incomeMoney\":1e9,"
                        "\"worker\":4,\"worker2\":4,\"worker25\":1,\"worker3\":1,\"worker4\":1,"
                        "\"brickPointIndex\":{},\"sellIndex\":1,\"tapIndex\":10}}",
                        kIncome, kStartBricks));
        content::WorldOptions o;
        o.dataDir = dir.string();
        world = std::make_unique<content::GameWorld>(o);
        const content::UiHandles& ui = world->Ui();
        brick::AutoPlayerOptions po;
        po.tapsPerSecond = 12.0f;
        player = std::make_unique<brick::AutoPlayer>(
            world->Scene(), brick::AutoPlayerButtons{ui.hireButton, ui.mergeButton, ui.incomeButton, ui.sellButton}, po);
    }
    void TearDown() override {
        player.reset();
        world.reset();
        fs::remove_all(dir);
        engine::SetLogSink(nullptr);
    }
    void Step() {
        player->Step(kDt);
        world->Frame(kDt);
    }
    // Plays until the next level is booked (3 s into the sale); returns the bricks laid on the hut.
    int PlayToTheNextLevel() {
        int laidAtCompletion = -1;
        for (int i = 0; i < 60 * 120 && world->Data().sellIndex == 1; ++i) {
            Step();
            if (laidAtCompletion < 0 && brick::GameManager::instance->isSell)
                laidAtCompletion = world->Data().brickPointIndex;
        }
        EXPECT_EQ(world->Data().sellIndex, 2) << "the hut should have been finished and sold";
        return laidAtCompletion - kStartBricks;
    }
    fs::path dir;
    std::unique_ptr<content::GameWorld> world;
    std::unique_ptr<brick::AutoPlayer> player;
};

TEST_F(SaleAftermath, EveryBrickLaidIsPaidUpToTheLastOne) {
    const int laid = PlayToTheNextLevel();
    EXPECT_EQ(laid, brick::StageBrickTotal(1) - kStartBricks);
    // The money of every brick, in the order it came, then the seven bills.
    float expected = 0.0f;
    for (int k = 0; k < laid; ++k) expected += kIncome;
    for (int k = 0; k < 7; ++k) expected += *brick::MoneyPerBill(1);
    EXPECT_EQ(world->Data().totalMoney, expected);
}

}  // namespace
