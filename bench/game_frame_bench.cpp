// Frame cost of the whole game on the real scene: every behaviour, navigation, triggers, routines, tweens
// and the interface, with a full crew of twelve (every tier, two of the top one) on the fifth building.
// Arg: bricks already laid when the game starts (0, half, all but one).
//
// 1. The save is written, the world built, and ~5 s run first: the restore at 0.1 s, and the restored
//    bricks shed their colliders after 3 s; the crew is at work by then.
// 2. Then 60 s of game time, each frame timed on its own (the player's taps are outside the timing).
// 3. From the restore on, the count is held between frames at most 24 below the stage total: the
//    building never completes, so the crew keeps working beside the full building instead of standing
//    still for the sale. (A worker entering the site lays its first brick in the trigger step, before the
//    building-complete check of that frame, so up to twelve can land between two holds.) The site keeps
//    every brick restored or laid; the bricks are what cost, not the counter.
//
// Counters: p50_us, p99_us and max_us per frame, site_bricks at the end; the benchmark time is the mean
// frame.
#include <benchmark/benchmark.h>

#include "bench/bench_world.h"
#include "game/state/building_stage.h"
#include "game/state/game_manager.h"

namespace {

constexpr int kSettleFrames = 5 * 60;
constexpr int kMeasuredFrames = 60 * 60;

void BM_GameFrame(benchmark::State& state) {
    const int laid = int(state.range(0));
    bench::RunningGame g = bench::StartGame("frame", bench::SaveText(5, laid, bench::Crew{}), true);
    brick::GameData& d = g.world->Data();
    const int total = brick::StageBrickTotal(5);
    auto hold = [&] { d.brickPointIndex = std::min(d.brickPointIndex, total - 24); };
    // The restore runs at 0.1 s and reads the count then; the first lay comes later.
    for (int i = 0; i < kSettleFrames; ++i) {
        g.Step();
        if (i >= 10) hold();
    }
    std::vector<double> micros;
    micros.reserve(kMeasuredFrames);
    for (auto _ : state) {
        if (g.player) g.player->Step(bench::kDt);
        const auto t0 = std::chrono::steady_clock::now();
        g.world->Frame(bench::kDt);
        const double us = bench::MicrosSince(t0);
        state.SetIterationTime(us * 1e-6);
        micros.push_back(us);
        hold();
    }
    state.counters["p50_us"] = bench::Percentile(micros, 50);
    state.counters["p99_us"] = bench::Percentile(micros, 99);
    state.counters["max_us"] = bench::Percentile(micros, 100);
    // Bricks on the site at the end: the restored ones plus those laid since.
    engine::GameObject* site = g.world->Scene().FindWithTag("BuildingArea");
    state.counters["site_bricks"] = site ? site->ChildCount() : 0;
    const auto* gm = brick::GameManager::instance;
    state.counters["sell"] = gm && gm->isSell ? 1 : 0;  // must stay 0: a standing crew measures nothing
}
BENCHMARK(BM_GameFrame)
    ->Arg(0)
    ->Arg(2836)
    ->Arg(5671)
    ->Iterations(kMeasuredFrames)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
