// The whole game, as the executable builds it, driven headless with a fixed step.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "content/world/game_world.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/ui/ui.h"
#include "game/autoplay/autoplayer.h"
#include "game/state/building_stage.h"
#include "game/state/event_manager.h"
#include "game/state/game_manager.h"
#include "game/state/save_manager.h"
#include "game/workers/worker_manager.h"

namespace {

namespace fs = std::filesystem;
constexpr float kDt = 1.0f / 60.0f;

class World : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("brick_world_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        world.reset();
        fs::remove_all(dir);
    }
    void Save(const std::string& json) { engine::WriteFileAtomic((dir / "GameData.txt").string(), json); }
    content::GameWorld& Start() {
        content::WorldOptions o;
        o.dataDir = dir.string();
        world = std::make_unique<content::GameWorld>(o);
        return *world;
    }
    engine::GameObject* Site() { return world->Scene().FindWithTag("BuildingArea"); }
    fs::path dir;
    std::unique_ptr<content::GameWorld> world;
};

TEST_F(World, AResumedBuildingGetsItsBricksBackOnTheFirstPointsAfterATenthOfASecond) {
    Save("{\"worker\":0,\"worker2\":0,\"sellIndex\":1,\"brickPointIndex\":37}");
    auto& w = Start();
    w.Frame(kDt);
    ASSERT_NE(Site(), nullptr);
    EXPECT_EQ(Site()->ChildCount(), 0);
    for (int i = 0; i < 6; ++i) w.Frame(kDt);  // 7/60 s > 0.1 s
    engine::GameObject* site = Site();
    ASSERT_EQ(site->ChildCount(), 37);
    engine::GameObject* points = site->Parent()->Child(1);
    for (int i = 0; i < 37; ++i) {
        const glm::vec3 d = site->Child(i)->Position() - points->Child(i)->Position();
        EXPECT_LT(glm::length(d), 1e-4f) << i;
        EXPECT_NEAR(site->Child(i)->EulerAngles().y, 90.0f, 1e-3f);
    }
}

TEST_F(World, ANearlyFinishedStageFiveComesBackInOneFrameAndCompletesWithTheLastBrick) {
    Save("{\"worker\":1,\"worker2\":0,\"sellIndex\":5,\"brickPointIndex\":5671}");
    auto& w = Start();
    w.Frame(kDt);
    int frames = 1;
    while (Site()->ChildCount() == 0 && frames < 20) {
        w.Frame(kDt);
        ++frames;
    }
    EXPECT_EQ(Site()->ChildCount(), 5671);  // all of them in the one frame the restore ran
    auto* gm = brick::GameManager::instance;
    EXPECT_FALSE(gm->isSell);
    // One worker lays the last brick; the building is then complete and the sell button shows.
    for (int i = 0; i < 60 * 40 && !gm->isSell; ++i) w.Frame(kDt);
    EXPECT_TRUE(gm->isSell);
    EXPECT_GE(w.Data().brickPointIndex, 5672);
    EXPECT_TRUE(w.Ui().sellButton->ActiveSelf());
}

// A save resumed on a finished building (the crew often finishes it while the player is away): the
// finished building and the sell button from the first frame, and on the site only the one brick the
// sale keeps there, never thousands of them for a frame. The sale then goes on as from play.
TEST_F(World, AFinishedBuildingResumesWithItsSaleOpenAndOneBrickOnTheSite) {
    struct Case {
        int sellIndex, laid, stage;
    };
    for (const Case c : {Case{5, 5672, 5}, Case{1, 405, 1}, Case{5, 9000, 5}}) {
        SCOPED_TRACE(testing::Message() << "level " << c.sellIndex << ", " << c.laid << " laid");
        Save("{\"worker\":0,\"worker2\":0,\"sellIndex\":" + std::to_string(c.sellIndex) +
             ",\"brickPointIndex\":" + std::to_string(c.laid) + "}");
        auto& w = Start();
        int most = 0;
        for (int i = 0; i < 20; ++i) {
            w.Frame(kDt);
            most = std::max(most, Site()->ChildCount());
        }
        EXPECT_EQ(most, 1);
        auto* gm = brick::GameManager::instance;
        EXPECT_TRUE(gm->isSell);
        EXPECT_TRUE(w.Ui().sellButton->ActiveInHierarchy());
        engine::GameObject* finished = w.Scene().FindAny("Building" + std::to_string(c.stage));
        ASSERT_NE(finished, nullptr);
        EXPECT_TRUE(finished->ActiveInHierarchy());
        // The brick kept is the one on the last laid point, square to the building.
        engine::GameObject* points = Site()->Parent()->Child(1);
        const int last = std::min(c.laid, points->ChildCount()) - 1;
        ASSERT_EQ(Site()->ChildCount(), 1);
        EXPECT_LT(glm::length(Site()->Child(0)->Position() - points->Child(last)->Position()), 1e-4f);
        EXPECT_NEAR(Site()->Child(0)->EulerAngles().y, 90.0f, 1e-3f);

        ASSERT_TRUE(w.Ui().sellButton->GetComponent<engine::Button>()->Click());
        for (int i = 0; i < 60 * 6; ++i) w.Frame(kDt);
        EXPECT_FALSE(gm->isSell);
        EXPECT_EQ(w.Data().sellIndex, c.sellIndex + 1);
        EXPECT_EQ(w.Data().brickPointIndex, 0);
        EXPECT_EQ(Site()->ChildCount(), 0);
        world.reset();
    }
}

// The authored world's twelve brick targets: evenly spaced from the layout's first spot to its last,
// every one inside the truck's trigger volume (a worker standing there takes bricks), and a crew of
// twelve aims at all twelve, one worker each.
TEST_F(World, TheTwelveBrickTargetsStandWhereTheLayoutPutsThemOneWorkerEach) {
    Save("{\"worker\":12,\"worker2\":0}");
    auto& w = Start();
    w.Frame(kDt);
    std::ifstream f(content::WorldOptions().assetDir + "/layout.json");
    const auto spots = nlohmann::json::parse(f)["brickTargets"];
    const auto spot = [&](const char* name) {
        const auto& v = spots[name];
        return glm::vec3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
    };
    const glm::vec3 first = spot("first"), last = spot("last");
    ASSERT_GT(glm::distance(first, last), 1.0f);
    engine::GameObject* area = w.Scene().FindWithTag("BrickArea");
    ASSERT_NE(area, nullptr);
    const auto* volume = area->GetComponent<engine::BoxCollider>();
    ASSERT_TRUE(volume && volume->isTrigger);
    std::set<engine::GameObject*> targets;
    for (int k = 1; k <= 12; ++k) {
        engine::GameObject* t = w.Scene().FindAny("target" + std::to_string(k));
        ASSERT_NE(t, nullptr) << k;
        targets.insert(t);
        EXPECT_LT(glm::distance(t->Position(), glm::mix(first, last, float(k - 1) / 11.0f)), 1e-4f) << "target" << k;
        const glm::vec3 local = glm::vec3(glm::inverse(area->LocalToWorld()) * glm::vec4(t->Position(), 1.0f));
        const glm::vec3 off = glm::abs(local - volume->shape.center);
        EXPECT_TRUE(off.x <= volume->shape.halfExtents.x && off.y <= volume->shape.halfExtents.y &&
                    off.z <= volume->shape.halfExtents.z)
            << "target" << k << " outside the truck's volume";
    }
    std::set<engine::GameObject*> aimedAt;
    for (const engine::ObjectRef& worker : brick::GameManager::instance->workersList)
        aimedAt.insert(worker->GetComponent<brick::WorkerManager>()->brickTarget.Get());
    EXPECT_EQ(aimedAt, targets);
}

// A save with a brick count below zero is read as an empty building, which the crew then builds: laid
// bricks on their points and a filling progress bar.
TEST_F(World, ABrickCountBelowZeroStartsAnEmptyBuildingThatGrows) {
    engine::SetLogSink([](const std::string&) {});
    Save("{\"worker\":0,\"worker2\":3,\"sellIndex\":1,\"brickPointIndex\":-5}");
    auto& w = Start();
    for (int i = 0; i < 60 * 15; ++i) w.Frame(kDt);
    const int laid = w.Data().brickPointIndex;
    EXPECT_GE(laid, 9);
    ASSERT_EQ(Site()->ChildCount(), laid);
    engine::GameObject* points = Site()->Parent()->Child(1);
    EXPECT_LT(glm::length(Site()->Child(0)->Position() - points->Child(0)->Position()), 1e-3f);
    auto* bar = w.Scene().FindAny("Slider")->GetComponent<engine::Image>();
    EXPECT_NEAR(bar->fillAmount, float(laid) / 405.0f, 1e-4f);
    engine::SetLogSink(nullptr);
}

// Every change to the money, replayed: the start, each payout's income, each sale's bills, each price.
TEST_F(World, MoneyAccountingHoldsOverAnAutoplayedGame) {
    engine::SetLogSink([](const std::string&) {});
    auto& w = Start();
    struct Ledger {
        content::GameWorld* w;
        double income = 0;
        int payouts = 0;
        void Paid() {
            income += double(w->Data().income);
            ++payouts;
        }
    } ledger{&w};
    brick::EventManager::AddHandler(brick::GameEvent::OnBrickSound, brick::Callback::Bind<&Ledger::Paid>(&ledger));
    const double start = double(w.Data().totalMoney);
    const int startLevel = w.Data().sellIndex;
    const auto& ui = w.Ui();
    brick::AutoPlayer player(w.Scene(), {ui.hireButton, ui.mergeButton, ui.incomeButton, ui.sellButton});
    double prices = 0;
    // Watch the three prices: each rise means the old price was paid.
    brick::GameData last = w.Data();
    auto* gm = [&] {
        w.Frame(kDt);
        return brick::GameManager::instance;
    }();
    last = w.Data();
    for (int i = 0; i < 60 * 420 || gm->isSell; ++i) {
        player.Step(kDt);
        // The click runs inside Step: prices paid show as rises against the last frame.
        const brick::GameData& d = w.Data();
        if (d.workerMoney != last.workerMoney) prices += double(last.workerMoney);
        if (d.incomeMoney != last.incomeMoney) prices += double(last.incomeMoney);
        if (d.mergeMoney != last.mergeMoney) prices += double(last.mergeMoney);
        w.Frame(kDt);
        last = w.Data();
        ASSERT_LE(d.worker + d.worker2 + d.worker25 + d.worker3 + d.worker4, 12.0f);
    }
    double bills = 0;
    for (int level = startLevel; level < w.Data().sellIndex; ++level) bills += 7.0 * double(*brick::MoneyPerBill(level));
    brick::EventManager::RemoveHandler(brick::GameEvent::OnBrickSound, brick::Callback::Bind<&Ledger::Paid>(&ledger));
    EXPECT_GE(w.Data().sellIndex, startLevel + 1) << "the first building should sell within seven minutes";
    EXPECT_GT(prices, 0.0);
    const double expected = start + ledger.income + bills - prices;
    EXPECT_NEAR(double(w.Data().totalMoney), expected, 1e-3 * std::max(1.0, std::fabs(expected)));
    engine::SetLogSink(nullptr);
}

TEST_F(World, ReportsAndTheSaveFileAgreeAfterASale) {
    Save("{\"worker\":0,\"worker2\":1,\"sellIndex\":1,\"brickPointIndex\":405,\"totalMoney\":0}");
    auto& w = Start();
    for (int i = 0; i < 30; ++i) w.Frame(kDt);
    ASSERT_TRUE(w.Ui().sellButton->ActiveInHierarchy());
    w.Ui().sellButton->GetComponent<engine::Button>()->Click();
    for (int i = 0; i < 60 * 6; ++i) w.Frame(kDt);
    w.Leave();
    EXPECT_EQ(w.Data().sellIndex, 2);
    EXPECT_EQ(w.Data().totalMoney, 497.0f);
    std::ifstream f(dir / "analytics.jsonl");
    std::vector<std::string> events;
    for (std::string line; std::getline(f, line);) {
        const auto j = nlohmann::json::parse(line);
        events.push_back(j["event"].get<std::string>() + (j.contains("level") ? std::to_string(j["level"].get<int>()) : ""));
    }
    EXPECT_EQ(events, (std::vector<std::string>{"level_started1", "level_finished", "level_started2"}));
    brick::GameData saved;
    ASSERT_TRUE(brick::SaveManager::Parse(*engine::ReadWholeFile((dir / "GameData.txt").string()), saved));
    EXPECT_EQ(saved.sellIndex, 2);
    EXPECT_EQ(saved.brickPointIndex, w.Data().brickPointIndex);
    EXPECT_EQ(saved.totalMoney, w.Data().totalMoney);
}

}  // namespace
