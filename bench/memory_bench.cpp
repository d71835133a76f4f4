// Memory over a long session: a fresh game autoplayed for ten game hours, as `brickcrew --headless
// --autoplay --seconds 36000` plays it. Nothing the game keeps may grow with play: the peak resident
// memory after ten hours stays within 5 % of the peak after one.
// Counters: peak_1h_MB and peak_10h_MB (the process's peak resident set), growth_pct between them,
// rss_1h_MB and rss_10h_MB (resident at that moment), objects_1h and objects_10h (live scene objects).
#include <sys/resource.h>

#include <cstdio>

#include <benchmark/benchmark.h>

#include "bench/bench_world.h"

namespace {

double PeakMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

double ResidentMB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

constexpr int kHour = 3600 * 60;  // frames

void BM_TenHours(benchmark::State& state) {
    for (auto _ : state) {
        bench::RunningGame g = bench::StartGame("memory", "", true);
        for (int i = 0; i < kHour; ++i) g.Step();
        const double peak1 = PeakMB(), rss1 = ResidentMB();
        const double objects1 = double(g.world->Scene().ObjectCount());
        for (int i = 0; i < 9 * kHour; ++i) g.Step();
        const double peak10 = PeakMB(), rss10 = ResidentMB();
        state.counters["peak_1h_MB"] = peak1;
        state.counters["peak_10h_MB"] = peak10;
        state.counters["growth_pct"] = 100.0 * (peak10 - peak1) / peak1;
        state.counters["rss_1h_MB"] = rss1;
        state.counters["rss_10h_MB"] = rss10;
        state.counters["objects_1h"] = objects1;
        state.counters["objects_10h"] = double(g.world->Scene().ObjectCount());
        state.counters["levels_sold"] = double(g.world->Data().sellIndex - 1);
    }
}
BENCHMARK(BM_TenHours)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
