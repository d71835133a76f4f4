// The end of a building played fast, as a keen player does (the speed-up meter kept full): every brick
// laid is paid, and after the sale no brick lies about the yard.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <fmt/core.h>

#include "content/world/game_world.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "game/autoplay/autoplayer.h"
#include "game/site/brick_manager.h"
#include "game/site/building_manager.h"
#include "game/state/building_stage.h"
#include "game/state/game_manager.h"
#include "game/workers/worker_manager.h"
#include "tests/scratch_dir.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kStartBricks = 330;  // of the hut's 405
constexpr float kIncome = 1.5f;

// A crew with first-tier workers in it, prices out of reach: the player taps fast and sells, nothing else.
class SaleAftermath : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SetLogSink([](const std::string&) {});
        engine::WriteFileAtomic(
            (dir.Path() / "GameData.txt").string(),
            fmt::format("{{\"totalMoney\":0,\"income\":{},\"workerMoney\":1e9,\"mergeMoney\":1e9,\"incomeMoney\":1e9,"
                        "\"worker\":4,\"worker2\":4,\"worker25\":1,\"worker3\":1,\"worker4\":1,"
                        "\"brickPointIndex\":{},\"sellIndex\":1,\"tapIndex\":10}}",
                        kIncome, kStartBricks));
        content::WorldOptions o;
        o.dataDir = dir.String();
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
    test_support::ScratchDir dir{"aftermath"};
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

// The brick points of a site by 0.25-unit cell, so a brick finds the points near it at once.
class PointGrid {
public:
    explicit PointGrid(const brick::BuildingManager& site) {
        for (const engine::ObjectRef& point : site.brickPoints)
            if (point) cells_[Key(Cell(point->Position()))].push_back(point->Position());
    }
    bool Near(glm::vec3 p, float within) const {
        const glm::ivec3 c = Cell(p);
        for (int x = -1; x <= 1; ++x)
            for (int y = -1; y <= 1; ++y)
                for (int z = -1; z <= 1; ++z) {
                    auto it = cells_.find(Key(c + glm::ivec3(x, y, z)));
                    if (it != cells_.end())
                        for (const glm::vec3& q : it->second)
                            if (glm::distance(p, q) <= within) return true;
                }
        return false;
    }

private:
    static glm::ivec3 Cell(glm::vec3 p) { return glm::ivec3(glm::floor(p / 0.25f)); }
    static int64_t Key(glm::ivec3 c) { return (int64_t(c.x) * 4096 + c.y) * 4096 + c.z; }
    std::unordered_map<int64_t, std::vector<glm::vec3>> cells_;
};

// Where a brick may be: on a point of the running building, on a worker's stack (above its knees, within
// an arm's length) or in the truck. A brick on its way from the stack to its point is neither for up to a
// second (its jump); one that is neither for longer lies in the yard.
std::string Misplaced(const engine::GameObject& b, const PointGrid* points) {
    for (const engine::GameObject* p = b.Parent(); p; p = p->Parent()) {
        if (p->CompareTag("BrickArea")) return "";
        if (p->GetComponent<brick::WorkerManager>()) {
            const glm::vec3 d = b.Position() - p->Position();
            if (glm::length(glm::vec2(d.x, d.z)) < 1.0f && d.y > 0.4f) return "";
            return fmt::format("held by a worker but {:.1f} from it at height {:.1f}", glm::length(glm::vec2(d.x, d.z)), d.y);
        }
        if (p->CompareTag("BuildingArea")) {
            if (points && points->Near(b.Position(), 0.1f)) return "";
            return fmt::format("on the building site but on none of its points, at height {:.1f}", b.Position().y);
        }
    }
    return "loose in the yard";
}

TEST_F(SaleAftermath, NoBrickIsLeftLyingAboutWhenTheCrewGoesBackToWork) {
    PlayToTheNextLevel();
    // Half a minute of the next building, looked at twice a second.
    std::unordered_map<uint64_t, double> since;  // brick -> when it was first seen out of place
    int strays = 0;
    std::unique_ptr<PointGrid> grid;  // of the running building, made again when it changes
    size_t pointsOf = 0;
    for (int i = 1; i <= 60 * 30; ++i) {
        Step();
        if (i % 30 != 0) continue;
        const double now = world->Scene().Time();
        engine::GameObject* siteObject = brick::GameManager::instance->buildingManager.Get();
        const auto* site = siteObject ? siteObject->GetComponent<brick::BuildingManager>() : nullptr;
        if (site && site->brickPoints.size() != pointsOf) {
            grid = std::make_unique<PointGrid>(*site);
            pointsOf = site->brickPoints.size();
        }
        std::unordered_map<uint64_t, double> still;
        world->Scene().ForEachObject([&](engine::GameObject& b) {
            if (!b.CompareTag("Brick") || !b.ActiveInHierarchy()) return;
            const std::string where = Misplaced(b, grid.get());
            if (where.empty()) return;
            const uint64_t key = b.Id().Key();
            const double first = since.count(key) ? since[key] : now;
            still[key] = first;
            if (now - first > 1.4 && now - first < 1.6) {
                ++strays;
                ADD_FAILURE() << "a brick " << where << " since " << first << " s";
            }
        });
        since.swap(still);
    }
    EXPECT_EQ(strays, 0);
}

}  // namespace
