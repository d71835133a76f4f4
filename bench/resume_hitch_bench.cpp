// The resume hitch: a saved game on the fifth building puts its laid bricks back in one frame, 0.1 s
// after the start. That frame is timed (the one in which the site collects its brick points), and the
// frame after it, in which the building-complete check clears a finished building's bricks but one.
//   5671 laid: the building still needs a brick; every laid brick comes back.
//   5672 laid: the building is finished, its sale open from the first frame.
//
// Each iteration builds a fresh world (not timed) and steps it until the restore.
// Counters: hitch_ms (the restore frame, also the benchmark time), next_ms (the frame after it),
// bricks (the site's children after the frame after).
#include <benchmark/benchmark.h>

#include "bench/bench_world.h"
#include "engine/core/scene.h"
#include "game/site/building_manager.h"

namespace {

size_t PointsCollected(engine::Scene& scene) {
    engine::GameObject* site = scene.FindWithTag("BuildingArea");
    auto* building = site ? site->GetComponent<brick::BuildingManager>() : nullptr;
    return building ? building->brickPoints.size() : 0;
}

void BM_ResumeHitch(benchmark::State& state) {
    const int laid = int(state.range(0));
    double hitchSum = 0, nextSum = 0;
    int bricks = 0;
    for (auto _ : state) {
        bench::RunningGame g = bench::StartGame("hitch", bench::SaveText(5, laid, bench::Crew{}), false);
        engine::Scene& scene = g.world->Scene();
        double hitch = 0, next = 0;
        for (int frame = 0; frame < 60; ++frame) {
            auto t0 = std::chrono::steady_clock::now();
            g.world->Frame(bench::kDt);
            const double us = bench::MicrosSince(t0);
            if (PointsCollected(scene) == 0) continue;
            hitch = us;
            t0 = std::chrono::steady_clock::now();
            g.world->Frame(bench::kDt);
            next = bench::MicrosSince(t0);
            engine::GameObject* site = scene.FindWithTag("BuildingArea");
            bricks = site ? site->ChildCount() : 0;
            break;
        }
        state.SetIterationTime(hitch * 1e-6);
        hitchSum += hitch;
        nextSum += next;
    }
    const double n = double(state.iterations());
    state.counters["hitch_ms"] = hitchSum / n / 1000.0;
    state.counters["next_ms"] = nextSum / n / 1000.0;
    state.counters["bricks"] = bricks;
}
BENCHMARK(BM_ResumeHitch)
    ->Arg(5671)
    ->Arg(5672)
    ->Iterations(5)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
