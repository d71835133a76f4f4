#include "app/headless.h"
#include "app/game_loop.h"
#include "app/replay.h"
#include "app/windowed.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <cstdio>

#include <fmt/core.h>

#include "content/game_world.h"
#include "engine/core/files.h"
#include "engine/platform/window.h"
#include "engine/core/log.h"
#include "game/input/autoplayer.h"
#include "game/state/building_stage.h"
#include "game/state/game_manager.h"
#include "game/state/save_manager.h"

namespace app {

namespace {

// One CSV row per game second, for balancing.
class BalanceReport {
public:
    explicit BalanceReport(const std::string& path) {
        if (path.empty()) return;
        file_ = std::fopen(path.c_str(), "w");
        if (!file_) {
            engine::Log("cannot write the report {}", path);
            return;
        }
        std::fputs("time,money,income,worker,worker2,worker25,worker3,worker4,bricksLaid,level,meter\n", file_);
    }
    ~BalanceReport() {
        if (file_) std::fclose(file_);
    }
    void Row(content::GameWorld& w) {
        if (!file_) return;
        const brick::GameData& d = w.Data();
        // Bricks laid over the whole run: the finished buildings' totals plus this one's count.
        const auto* gm = brick::GameManager::instance;
        if (d.sellIndex != lastLevel_) {
            if (auto st = brick::StageOfLevel(lastLevel_); st && d.sellIndex == lastLevel_ + 1)
                laidBefore_ += brick::StageBrickTotal(*st);
            lastLevel_ = d.sellIndex;
        }
        std::fprintf(file_, "%.0f,%.1f,%.2f,%g,%g,%g,%g,%g,%lld,%d,%.2f\n", w.Scene().Time(), double(d.totalMoney),
                     double(d.income), double(d.worker), double(d.worker2), double(d.worker25), double(d.worker3),
                     double(d.worker4), static_cast<long long>(laidBefore_ + d.brickPointIndex), d.sellIndex,
                     gm ? double(gm->speedCooldown) : 0.0);
    }

private:
    FILE* file_ = nullptr;
    int lastLevel_ = INT32_MIN;
    int64_t laidBefore_ = 0;
};

}  // namespace

std::string DefaultDataDir() {
    std::string p = engine::Window::PrefPath("BrickCrew", "BrickCrew");
    while (!p.empty() && p.back() == '/') p.pop_back();
    return p.empty() ? std::string(".") : p;
}

content::WorldOptions WorldOptionsFrom(const Options& o) {
    content::WorldOptions wo;
    if (!o.assetDir.empty()) wo.assetDir = o.assetDir;
    wo.dataDir = o.dataDir.empty() ? DefaultDataDir() : o.dataDir;
    wo.seed = o.seed;
    engine::MakeDirectories(wo.dataDir);
    return wo;
}

int RunHeadless(const Options& o) {
    if (!o.replayPath.empty()) return RunReplay(o);
    // 1. The world, from the content files and the save in the data folder.
    content::WorldOptions wo = WorldOptionsFrom(o);
    const std::optional<std::string> startSave = SaveFileText(wo.dataDir);
    content::GameWorld world(wo);
    const int startLevel = world.Data().sellIndex;
    // 2. Fixed steps until the game time is reached.
    const double seconds = o.seconds < 0 ? 60.0 : o.seconds;
    const float dt = float(o.dt > 0 ? o.dt : 1.0 / 60.0);
    const uint64_t frames = uint64_t(std::llround(seconds / double(dt)));
    GameLoop loop(world, o);
    HeadlessTrace trace(o, startSave, dt, world.Input());
    BalanceReport report(o.reportPath);
    const int64_t framesPerSecond = std::max<int64_t>(1, std::llround(1.0 / double(dt)));
    loop.beforeFrame = [&](uint64_t frame) { trace.BeforeFrame(frame, world, loop.Player()); };
    loop.afterFrame = [&](uint64_t frame) {
        trace.AfterFrame(world);
        if (int64_t(frame + 1) % framesPerSecond == 0) report.Row(world);
    };
    FrameInput in;
    in.dt = dt;
    for (uint64_t i = 0; i < frames; ++i) loop.Step(in);
    trace.Finish(frames);
    // 3. Leaving saves once more; then the summary line.
    loop.Leave();
    std::string record = brick::SaveManager::Serialize(world.Data());
    record.pop_back();  // the closing brace: the summary adds its own members
    fmt::print("{},\"time\":{:.4f},\"frames\":{},\"levelsSold\":{},\"saves\":{}}}\n", record,
               world.Scene().Time(), frames, world.Data().sellIndex - startLevel,
               brick::SaveManager::SavesWritten());
    std::fflush(stdout);
    return 0;
}

int Run(const Options& o) {
    if (!o.headless) {
        const int rc = RunWindowed(o);
        if (rc != kNoWindow) return rc;
        engine::Log("no window could be opened; running headless");
    }
    return RunHeadless(o);
}

}  // namespace app
