// A crew started again from its save goes on working: after a restart and a merge every worker keeps
// making trips, and the crew lays about as many bricks as the same crew played in one go.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "content/world/game_world.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "game/autoplay/autoplayer.h"
#include "game/state/game_manager.h"
#include "game/workers/worker_manager.h"
#include "tests/scratch_dir.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

// Nine workers on the biggest building, whose site's volume reaches the truck's: three third-tier
// workers to merge, the merge price in reach and everything else out of it.
const char* const kCrewSave =
    "{\"totalMoney\":1000,\"workerMoney\":1e9,\"mergeMoney\":25,\"incomeMoney\":1e9,\"income\":1,"
    "\"worker\":2,\"worker2\":0,\"worker25\":2,\"worker3\":3,\"worker4\":2,"
    "\"sellIndex\":5,\"brickPointIndex\":0,\"tapIndex\":10}";

class CrewRestart : public ::testing::Test {
protected:
    void SetUp() override { engine::SetLogSink([](const std::string&) {}); }
    void TearDown() override {
        player.reset();
        world.reset();
        engine::SetLogSink(nullptr);
    }

    // The game started from what the data folder holds, with a player who taps three times a second.
    void Start() {
        player.reset();
        world.reset();
        content::WorldOptions o;
        o.dataDir = dir.String();
        world = std::make_unique<content::GameWorld>(o);
        world->Scene().Load();
        // No buttons of its own: it only taps.
        player = std::make_unique<brick::AutoPlayer>(world->Scene(), brick::AutoPlayerButtons{});
    }
    // Leaving the game (it saves) and starting it again at once.
    void Restart() {
        world->Leave();
        Start();
    }
    void Merge() {
        auto* button = world->Ui().mergeButton->GetComponent<engine::Button>();
        ASSERT_TRUE(button && button->Click()) << "the merge button should take the press";
    }
    // Plays `seconds`; with `trips`, counts for every worker there is now the laying sequences it begins
    // with bricks in its hands.
    void Play(double seconds, std::map<uint64_t, int>* trips = nullptr) {
        std::vector<engine::ObjectRef> crew;
        if (trips)
            world->Scene().ForEachObject([&](engine::GameObject& o) {
                if (o.GetComponent<brick::WorkerManager>() && o.ActiveInHierarchy()) crew.push_back(&o);
            });
        std::vector<bool> laying(crew.size(), false);
        for (int i = 0; i < int(seconds * 60.0 + 0.5); ++i) {
            player->Step(kDt);
            world->Frame(kDt);
            for (size_t k = 0; k < crew.size(); ++k) {
                engine::GameObject* o = crew[k].Get();
                auto* w = o ? o->GetComponent<brick::WorkerManager>() : nullptr;
                // crew is only filled when counting, but the compiler cannot see that
                if (!w || !trips) continue;
                int& n = (*trips)[o->Id().Key()];
                if (w->Put && !laying[k] && !w->carryingBricks.empty()) ++n;
                laying[k] = w->Put;
            }
        }
    }
    int Laid() const { return world->Data().brickPointIndex; }

    // From the save: a quarter of a minute of play, a restart or none, the merge, and 40 s measured once
    // the new worker is out. Returns the bricks laid in them.
    int PlayAndMeasure(bool restart, std::map<uint64_t, int>& trips) {
        engine::WriteFileAtomic((dir / "GameData.txt").string(), kCrewSave);
        Start();
        Play(15.0);
        if (restart) Restart();
        Play(1.0);
        Merge();
        Play(2.0);
        const int before = Laid();
        Play(40.0, &trips);
        EXPECT_EQ(world->Data().worker3, 0.0f);
        EXPECT_EQ(world->Data().worker4, 3.0f);
        return Laid() - before;
    }

    test_support::ScratchDir dir{"crew_restart"};
    std::unique_ptr<content::GameWorld> world;
    std::unique_ptr<brick::AutoPlayer> player;
};

TEST_F(CrewRestart, EveryWorkerKeepsMakingTripsAfterARestartAndAMerge) {
    std::map<uint64_t, int> oneGo, restarted;
    const int laidInOneGo = PlayAndMeasure(false, oneGo);
    const int laidRestarted = PlayAndMeasure(true, restarted);

    // The crew after the merge: two first-tier workers, two of the third tier, three of the top tier.
    for (const auto* trips : {&oneGo, &restarted}) {
        ASSERT_EQ(trips->size(), 7u);
        for (const auto& [worker, n] : *trips) EXPECT_GE(n, 3) << fmt::format("worker {:x} made {} trips", worker, n);
    }
    EXPECT_GT(laidInOneGo, 700);
    EXPECT_GE(laidRestarted, laidInOneGo * 85 / 100) << "played in one go: " << laidInOneGo;
}

}  // namespace
