// The resume hitch: a saved game on the finished fifth building (all 5672 bricks laid) puts every brick
// back in one frame, 0.1 s after the start. That one frame is timed: the frame in which the site's child
// count jumps. The frame after it is reported too: the building-complete check then clears the site.
//
// Each iteration builds a fresh world (not timed) and steps it until the jump.
// Counters: hitch_ms (the restore frame, also the benchmark time), next_ms (the frame after it),
// restored (children the site gained).
#include <benchmark/benchmark.h>

#include "bench/bench_world.h"
#include "engine/core/scene.h"

namespace {

void BM_ResumeHitch(benchmark::State& state) {
    const int laid = int(state.range(0));
    double hitchSum = 0, nextSum = 0;
    int restored = 0;
    for (auto _ : state) {
        bench::RunningGame g = bench::StartGame("hitch", bench::SaveText(5, laid, bench::Crew{}), false);
        engine::Scene& scene = g.world->Scene();
        double hitch = 0, next = 0;
        for (int frame = 0; frame < 60; ++frame) {
            engine::GameObject* site = scene.FindWithTag("BuildingArea");
            const int before = site ? site->ChildCount() : 0;
            auto t0 = std::chrono::steady_clock::now();
            g.world->Frame(bench::kDt);
            const double us = bench::MicrosSince(t0);
            site = scene.FindWithTag("BuildingArea");
            const int after = site ? site->ChildCount() : 0;
            if (after - before > 1) {
                hitch = us;
                restored = after - before;
                t0 = std::chrono::steady_clock::now();
                g.world->Frame(bench::kDt);
                next = bench::MicrosSince(t0);
                break;
            }
        }
        state.SetIterationTime(hitch * 1e-6);
        hitchSum += hitch;
        nextSum += next;
    }
    const double n = double(state.iterations());
    state.counters["hitch_ms"] = hitchSum / n / 1000.0;
    state.counters["next_ms"] = nextSum / n / 1000.0;
    state.counters["restored"] = restored;
}
BENCHMARK(BM_ResumeHitch)->Arg(5672)->Iterations(5)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
