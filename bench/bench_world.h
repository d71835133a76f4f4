#pragma once
// Shared set-up of the whole-game benchmarks: the real scene from content/, started from a save file
// written into a throw-away data folder, stepped at a fixed 1/60 s.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "content/world/game_world.h"
#include "engine/core/file_writer.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/probe.h"
#include "game/autoplay/autoplayer.h"

namespace bench {

constexpr float kDt = 1.0f / 60.0f;

// A crew of twelve with every tier in it, the top one included: 2 + 3 + 3 + 2 + 2.
struct Crew {
    int worker = 2, worker2 = 3, worker25 = 3, worker3 = 2, worker4 = 2;
};

// A data folder of its own per world, removed with it.
class DataFolder {
public:
    explicit DataFolder(const std::string& tag) {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                fmt::format("brick_bench_{}_{}_{}", ::getpid(), tag, ++counter);
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~DataFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string Path() const { return path_.string(); }
    void WriteSave(const std::string& json) const { engine::WriteFileAtomic(Path() + "/GameData.txt", json); }

private:
    std::filesystem::path path_;
};

// A save on the given level with the given bricks laid. The prices are out of reach, so a player that
// presses what it can only ever taps and the crew stays as written.
inline std::string SaveText(int sellIndex, int brickPointIndex, const Crew& c) {
    return fmt::format(
        "{{\"totalMoney\":0,\"workerMoney\":1e9,\"mergeMoney\":1e9,\"income\":1,\"incomeMoney\":1e9,"
        "\"worker\":{},\"worker2\":{},\"worker25\":{},\"worker3\":{},\"worker4\":{},"
        "\"brickPointIndex\":{},\"sellIndex\":{},\"tapIndex\":10}}",
        c.worker, c.worker2, c.worker25, c.worker3, c.worker4, brickPointIndex, sellIndex);
}

struct RunningGame {
    // The saves go through a writer thread, as the game's do.
    std::unique_ptr<engine::FileWriter> saveWriter = std::make_unique<engine::FileWriter>();
    std::unique_ptr<DataFolder> folder;
    std::unique_ptr<content::GameWorld> world;
    std::unique_ptr<brick::AutoPlayer> player;

    // The player's step is the input back end's work, not the game's: callers time Frame() alone.
    void Step() {
        if (player) player->Step(kDt);
        world->Frame(kDt);
    }
};

// Starts the game from `saveJson` (empty: a fresh game), with an attentive player when `withPlayer`.
inline RunningGame StartGame(const std::string& tag, const std::string& saveJson, bool withPlayer) {
    // The game's log lines would land in the figures; BENCH_LOG=1 keeps them.
    if (!std::getenv("BENCH_LOG")) engine::SetLogSink([](const std::string&) {});
    // Without the content the game starts on an empty yard and every figure is wrong, but looks fine:
    // better to stop here than time it.
    const std::string values = content::WorldOptions{}.assetDir + "/initial_values.json";
    if (!std::filesystem::is_regular_file(values)) {
        std::fprintf(stderr, "bench: %s is missing: build the brick_assets target first\n", values.c_str());
        std::exit(2);
    }
    RunningGame g;
    g.folder = std::make_unique<DataFolder>(tag);
    if (!saveJson.empty()) g.folder->WriteSave(saveJson);
    content::WorldOptions o;
    o.dataDir = g.folder->Path();
    o.drawn = false;
    o.saveWriter = g.saveWriter.get();
    g.world = std::make_unique<content::GameWorld>(o);
    if (withPlayer) {
        const content::UiHandles& ui = g.world->Ui();
        g.player = std::make_unique<brick::AutoPlayer>(
            g.world->Scene(), brick::AutoPlayerButtons{ui.hireButton, ui.mergeButton, ui.incomeButton, ui.sellButton});
    }
    return g;
}

// Times the engine's frame sections: microseconds per section since the last Clear(). Only the sections
// asked for read the clock (a reading costs ~25 ns, and the frame being measured pays for it).
class SectionTimer : public engine::SectionProbe {
public:
    static constexpr int kCount = int(engine::Section::Count);
    explicit SectionTimer(std::initializer_list<engine::Section> timed) {
        for (engine::Section s : timed) timed_[int(s)] = true;
        engine::SetSectionProbe(this);
    }
    SectionTimer() {
        timed_.fill(true);
        engine::SetSectionProbe(this);
    }
    ~SectionTimer() override { engine::SetSectionProbe(nullptr); }
    SectionTimer(const SectionTimer&) = delete;
    SectionTimer& operator=(const SectionTimer&) = delete;

    void Begin(engine::Section s) override {
        if (timed_[int(s)]) started_[int(s)] = std::chrono::steady_clock::now();
    }
    void End(engine::Section s) override {
        if (!timed_[int(s)]) return;
        micros_[int(s)] += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started_[int(s)]).count();
    }
    void Clear() { micros_.fill(0.0); }
    double Micros(engine::Section s) const { return micros_[int(s)]; }

private:
    std::array<std::chrono::steady_clock::time_point, kCount> started_{};
    std::array<double, kCount> micros_{};
    std::array<bool, kCount> timed_{};
};

// Nearest-rank percentiles of microsecond samples, sorted once.
class Percentiles {
public:
    explicit Percentiles(const std::vector<double>& v) : sorted_(v.begin(), v.end()) {
        std::sort(sorted_.begin(), sorted_.end());
    }
    double operator()(double p) const {
        if (sorted_.empty()) return 0;
        const size_t rank = size_t(std::max(0.0, p / 100.0 * double(sorted_.size()) - 1e-9));
        return sorted_[std::min(rank, sorted_.size() - 1)];
    }

private:
    std::vector<double> sorted_;
};

// What the thread went through around one frame, to tell a slow frame's cause: its own CPU time, the
// times the scheduler took the core away (involuntary switches) and its page faults. Read outside the
// timed span: a reading is two system calls.
struct ThreadCounters {
    double cpuMicros = 0;
    long preemptions = 0, faults = 0;

    static ThreadCounters Now() {
        ThreadCounters c;
        timespec ts{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        c.cpuMicros = double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) * 1e-3;
        rusage ru{};
        ::getrusage(RUSAGE_THREAD, &ru);
        c.preemptions = ru.ru_nivcsw;
        c.faults = ru.ru_minflt + ru.ru_majflt;
        return c;
    }
    ThreadCounters Since(const ThreadCounters& before) const {
        return {cpuMicros - before.cpuMicros, preemptions - before.preemptions, faults - before.faults};
    }
};

inline double MicrosSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace bench
