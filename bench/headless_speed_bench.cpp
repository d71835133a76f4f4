// Headless speed: one hour of game time autoplayed from a fresh save, as `brickcrew --headless --autoplay
// --seconds 3600` plays it (an attentive player tapping three times a second and pressing what is
// offered). The world's construction is timed apart from the hour.
// Counters: game_s_per_wall_s (over the hour's frames, player steps included), build_ms, levels_sold.
#include <benchmark/benchmark.h>

#include "bench/bench_world.h"

namespace {

constexpr int kFrames = 3600 * 60;

void BM_HeadlessHour(benchmark::State& state) {
    double rate = 0, build = 0;
    int sold = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        bench::RunningGame g = bench::StartGame("hour", "", true);
        build = bench::MicrosSince(t0) / 1000.0;
        const int startLevel = g.world->Data().sellIndex;
        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; ++i) g.Step();
        const double wall = bench::MicrosSince(t0) * 1e-6;
        state.SetIterationTime(wall);
        rate = g.world->Scene().Time() / wall;
        sold = g.world->Data().sellIndex - startLevel;
    }
    state.counters["game_s_per_wall_s"] = rate;
    state.counters["build_ms"] = build;
    state.counters["levels_sold"] = sold;
}
BENCHMARK(BM_HeadlessHour)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
