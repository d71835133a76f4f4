// Frame cost of the whole game on the real scene: every behaviour, navigation, triggers, routines, tweens
// and the interface, with a full crew of twelve on the fifth building.
// BM_GameFrame: the benchmark crew (every tier, two of the top one); arg: bricks already laid when the
// game starts (0, half, all but one). BM_TopTierCrew: twelve `worker4` (298 moving colliders) at half.
//
// 1. The save is written, the world built, and ~5 s run first: the restore at 0.1 s, and the restored
//    bricks shed their colliders after 3 s; the crew is at work by then.
// 2. Then 60 s of game time, each frame timed on its own (the player's taps are outside the timing),
//    the autosave frames included; the engine's sections are timed inside each frame.
// 3. From the restore on, the count is held between frames at most 24 below the stage total: the
//    building never completes, so the crew keeps working beside the full building instead of standing
//    still for the sale. (A worker entering the site lays its first brick in the trigger step, before the
//    building-complete check of that frame, so up to twelve can land between two holds.) The site keeps
//    every brick restored or laid; the bricks are what cost, not the counter.
//
// Counters: p50_us, p99_us and max_us per frame; crowd_p50_us, the crowd's own update, and physics_p50_us,
// the trigger step (colliders posed, pairs found, hooks called); the ratios judged: frame_per_crowd
// (p50 over the crowd's p50), p99_per_p50; site_bricks at the end. The benchmark time is the mean frame.
// fixed_p50_us and fixed_p99_per_p50: the same for a piece of arithmetic that never varies, as long as
// the frame's median and timed between the frames (FixedWork): the machine's part of p99_per_p50.
// What a slow frame was: cpu_max_us, the most CPU time the thread spent in one frame; preempted, the
// frames in which the scheduler took the core away (a shared machine); max_own_us, the slowest frame
// that kept its core and took no page fault; faulted, frames with a page fault.
// BENCH_SLOW=1 prints the sections of every frame over twice the median to stderr, with those counts.
// Under callgrind (bench/frame_instructions.sh), the first repetition's measured frames are the only ones
// counted, and with BENCH_CALLGRIND=frames each is written out on its own: the game's own instructions
// per frame, which no load on the machine changes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
// Without valgrind's header the requests are nothing (they are nothing outside valgrind either).
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS
#endif

#include "bench/bench_world.h"
#include "game/state/building_stage.h"
#include "game/state/game_manager.h"

namespace {

constexpr int kSettleFrames = 5 * 60;
constexpr int kMeasuredFrames = 60 * 60;

// The machine's share of the slow frames: a fixed chain of arithmetic, no memory and no calls, made as
// long as the frame's median and timed once after every frame. A shared virtual machine takes the core
// away for 30-50 us some 500 times a second without the guest seeing a switch, so a frame's 99th
// percentile is partly the machine's; the same percentile of a piece of work that never varies tells
// how much.
class FixedWork {
public:
    // Iterations for a piece of about `micros`, from the fastest of a few timed runs.
    void Fit(double micros) {
        constexpr long kTrial = 20000;
        double best = 1e30;
        for (int i = 0; i < 20; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            Run(kTrial);
            best = std::min(best, bench::MicrosSince(t0));
        }
        iterations_ = std::max(1L, long(micros / best * double(kTrial)));
    }
    double Time() const {
        const auto t0 = std::chrono::steady_clock::now();
        Run(iterations_);
        return bench::MicrosSince(t0);
    }

private:
    static void Run(long n) {
        double x = 1.0;
        for (long i = 0; i < n; ++i) {
            x = x * 1.0000001 + 1e-9;
            benchmark::DoNotOptimize(x);
        }
    }
    long iterations_ = 1;
};

void RunFrames(benchmark::State& state, int laid, const bench::Crew& crew) {
    bench::RunningGame g = bench::StartGame("frame", bench::SaveText(5, laid, crew), true);
    brick::GameData& d = g.world->Data();
    const int total = brick::StageBrickTotal(5);
    auto hold = [&] { d.brickPointIndex = std::min(d.brickPointIndex, total - 24); };
    // The restore runs at 0.1 s and reads the count then; the first lay comes later.
    std::vector<double> settled;
    for (int i = 0; i < kSettleFrames; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        g.Step();
        if (i >= kSettleFrames - 120) settled.push_back(bench::MicrosSince(t0));
        if (i >= 10) hold();
    }
    using engine::Section;
    constexpr int kSections = bench::SectionTimer::kCount;
    // The judged figures need two sections; BENCH_SLOW=1 times them all.
    const bool allSections = std::getenv("BENCH_SLOW") != nullptr;
    std::unique_ptr<bench::SectionTimer> timer =
        allSections ? std::make_unique<bench::SectionTimer>()
                    : std::make_unique<bench::SectionTimer>(std::initializer_list<Section>{Section::CrowdUpdate, Section::Triggers});
    bench::SectionTimer& sections = *timer;
    std::vector<double> micros, crowd, physics;
    std::vector<std::array<double, kSections>> perFrame;
    std::vector<bench::ThreadCounters> counts;
    micros.reserve(kMeasuredFrames);
    counts.reserve(kMeasuredFrames);
    static int repetition = 0;
    const char* cgMode = std::getenv("BENCH_CALLGRIND");
    const bool counted = cgMode && ++repetition == 1;
    const bool eachFrame = counted && std::string(cgMode) == "frames";
    // The fixed piece is as long as the last settling frames' median (not under callgrind: no clock).
    FixedWork fixed;
    std::vector<double> machine;
    if (!cgMode) {
        fixed.Fit(bench::Percentiles(settled)(50));
        machine.reserve(kMeasuredFrames);
    }
    for (auto _ : state) {
        if (g.player) g.player->Step(bench::kDt);
        sections.Clear();
        const bench::ThreadCounters before = bench::ThreadCounters::Now();
        if (counted) CALLGRIND_TOGGLE_COLLECT;
        const auto t0 = std::chrono::steady_clock::now();
        g.world->Frame(bench::kDt);
        const double us = bench::MicrosSince(t0);
        if (counted) CALLGRIND_TOGGLE_COLLECT;
        if (eachFrame) CALLGRIND_DUMP_STATS;
        counts.push_back(bench::ThreadCounters::Now().Since(before));
        state.SetIterationTime(us * 1e-6);
        micros.push_back(us);
        crowd.push_back(sections.Micros(Section::CrowdUpdate));
        physics.push_back(sections.Micros(Section::Triggers));
        std::array<double, kSections> row{};
        for (int s = 0; s < kSections; ++s) row[size_t(s)] = sections.Micros(Section(s));
        perFrame.push_back(row);
        hold();
        if (!cgMode) machine.push_back(fixed.Time());
    }
    // BENCH_FRAMES=PATH writes each measured frame (repetition, frame, time, CPU time, preemptions, page
    // faults), to compare runs frame by frame.
    if (const char* out = std::getenv("BENCH_FRAMES")) {
        static int written = 0;
        if (FILE* f = std::fopen(out, written++ ? "a" : "w")) {
            for (size_t i = 0; i < micros.size(); ++i) std::fprintf(f, "%d %zu %.2f %.2f %ld %ld\n", written, i, micros[i], counts[i].cpuMicros,
                                                        counts[i].preemptions, counts[i].faults);
            std::fclose(f);
        }
    }
    const bench::Percentiles frame(micros);
    const double p50 = frame(50), p99 = frame(99);
    const double crowd50 = bench::Percentiles(crowd)(50);
    state.counters["p50_us"] = p50;
    state.counters["p99_us"] = p99;
    state.counters["max_us"] = frame(100);
    state.counters["crowd_p50_us"] = crowd50;
    state.counters["physics_p50_us"] = bench::Percentiles(physics)(50);
    state.counters["frame_per_crowd"] = crowd50 > 0 ? p50 / crowd50 : 0;
    state.counters["p99_per_p50"] = p50 > 0 ? p99 / p50 : 0;
    if (!machine.empty()) {
        const bench::Percentiles m(machine);
        state.counters["fixed_p50_us"] = m(50);
        state.counters["fixed_p99_per_p50"] = m(50) > 0 ? m(99) / m(50) : 0;
    }
    double cpuMax = 0, ownMax = 0;
    int preempted = 0, faulted = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        const bench::ThreadCounters& c = counts[i];
        cpuMax = std::max(cpuMax, c.cpuMicros);
        preempted += c.preemptions > 0;
        faulted += c.faults > 0;
        if (c.preemptions == 0 && c.faults == 0) ownMax = std::max(ownMax, micros[i]);
    }
    state.counters["cpu_max_us"] = cpuMax;
    state.counters["max_own_us"] = ownMax;
    state.counters["preempted"] = preempted;
    state.counters["faulted"] = faulted;
    // Bricks on the site at the end: the restored ones plus those laid since.
    engine::GameObject* site = g.world->Scene().FindWithTag("BuildingArea");
    state.counters["site_bricks"] = site ? site->ChildCount() : 0;
    const auto* gm = brick::GameManager::instance;
    state.counters["sell"] = gm && gm->isSell ? 1 : 0;  // must stay 0: a standing crew measures nothing
    if (allSections) {
        static const char* names[] = {"triggers", "starts", "hooks", "timers", "tweens", "nav", "crowd", "destroy"};
        std::fprintf(stderr, "section medians:");
        for (int s = 0; s < kSections; ++s) {
            std::vector<double> column;
            for (const auto& row : perFrame) column.push_back(row[size_t(s)]);
            std::fprintf(stderr, " %s %.2f", names[s], bench::Percentiles(column)(50));
        }
        std::fputc('\n', stderr);
        for (size_t i = 0; i < micros.size(); ++i) {
            if (micros[i] <= 2 * p50) continue;
            const bench::ThreadCounters& c = counts[i];
            std::fprintf(stderr, "frame %zu: %.1f us (cpu %.1f, preempted %ld, faults %ld):", i, micros[i],
                         c.cpuMicros, c.preemptions, c.faults);
            for (int s = 0; s < kSections; ++s) std::fprintf(stderr, " %s %.1f", names[s], perFrame[i][size_t(s)]);
            std::fputc('\n', stderr);
        }
    }
}

void BM_GameFrame(benchmark::State& state) { RunFrames(state, int(state.range(0)), bench::Crew{}); }
BENCHMARK(BM_GameFrame)
    ->Arg(0)
    ->Arg(2836)
    ->Arg(5671)
    ->Iterations(kMeasuredFrames)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_TopTierCrew(benchmark::State& state) {
    bench::Crew crew;
    crew.worker = crew.worker2 = crew.worker25 = crew.worker3 = 0;
    crew.worker4 = 12;
    RunFrames(state, int(state.range(0)), crew);
}
BENCHMARK(BM_TopTierCrew)
    ->Arg(2836)
    ->Iterations(kMeasuredFrames)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
