#include "app/headless.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include <fmt/core.h>

#include "app/game_loop.h"
#include "app/recording.h"
#include "app/run.h"
#include "content/world/game_world.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/platform/stop_signals.h"
#include "engine/platform/wall_clock.h"
#include "engine/ui/ui.h"
#include "game/state/building_stage.h"
#include "game/state/game_manager.h"
#include "game/progression/offline_manager.h"
#include "game/state/save_manager.h"

namespace app {

namespace {

// One CSV row per game second, for balancing. A run with breaks goes on in the same file: the game time
// counts the play of every session, the clock the calendar seconds since the run began (breaks too), and
// the last two columns the offline earnings paid so far.
class BalanceReport {
public:
    explicit BalanceReport(const std::string& path) {
        if (path.empty()) return;
        int error = 0;
        file_ = engine::OpenFileForWriting(path, error);
        if (!file_) {
            engine::Log("cannot write the report {}: {}", path, engine::FileErrorText(error));
            return;
        }
        std::fputs("time,money,income,worker,worker2,worker25,worker3,worker4,bricksLaid,level,meter,"
                   "clock,offlineBricks,offlineMoney\n",
                   file_);
    }
    ~BalanceReport() {
        if (file_) std::fclose(file_);
    }
    void Row(content::GameWorld& w, double time, double clock, int64_t offlineBricks, double offlineMoney) {
        if (!file_) return;
        const brick::GameData& d = w.Data();
        // Bricks laid over the whole run: the finished buildings' totals plus this one's count.
        const auto* gm = brick::GameManager::instance;
        if (d.sellIndex != lastLevel_) {
            if (auto st = brick::StageOfLevel(lastLevel_); st && int64_t(d.sellIndex) == int64_t(lastLevel_) + 1)
                laidBefore_ += brick::StageBrickTotal(*st);
            lastLevel_ = d.sellIndex;
        }
        std::fprintf(file_, "%.0f,%.1f,%.2f,%g,%g,%g,%g,%g,%lld,%d,%.2f,%.0f,%lld,%.1f\n", time, double(d.totalMoney),
                     double(d.income), double(d.worker), double(d.worker2), double(d.worker25), double(d.worker3),
                     double(d.worker4), static_cast<long long>(laidBefore_ + d.brickPointIndex), d.sellIndex,
                     gm ? double(gm->speedCooldown) : 0.0, clock, static_cast<long long>(offlineBricks),
                     offlineMoney);
    }

private:
    FILE* file_ = nullptr;
    int lastLevel_ = INT32_MIN;
    int64_t laidBefore_ = 0;
};

// Any fixed day does for a data folder that was never left: the headless clock only has to be the same
// in every run.
constexpr double kHeadlessEpoch = 1700000000.0;

}  // namespace

int RunHeadless(const Options& o) {
    const bool withBreaks = !o.breaks.empty();  // CheckOptions has made sure it is PLAY,AWAY
    // 1. The calendar clock of the headless back end: from the last leave (plus --away) it follows game
    //    time, so the same run with the same data folder pays the same.
    content::WorldOptions wo = WorldOptionsFrom(o);
    engine::ManualWallClock clock(LastLeave(wo.dataDir, kHeadlessEpoch) + o.away);
    wo.clock = &clock;
    // Far faster than real time: every save is written, in turn, so the count is the run's own.
    wo.foldSaves = false;
    const double runStart = clock.Now();
    wo.drawn = false;
    const double seconds = o.seconds < 0 ? 60.0 : o.seconds;
    const float dt = float(o.dt);  // CheckOptions has made sure it is a usable float
    const uint64_t frames = uint64_t(std::llround(seconds / double(dt)));
    const uint64_t framesPerSession =
        withBreaks ? std::max<uint64_t>(1, uint64_t(std::llround(o.breaks[0] / double(dt)))) : frames;
    const int64_t framesPerSecond = std::max<int64_t>(1, std::llround(1.0 / double(dt)));
    BalanceReport report(o.reportPath);
    uint64_t done = 0;
    int sessions = 0;
    int64_t startLevel = 0, levelsSold = 0;  // 64 bits: a level may run from -2^31 to 2^31 - 1
    int64_t offlineBricks = 0;
    double offlineMoney = 0, awaySeconds = 0, played = 0;
    brick::GameData record;
    // 2. Each session: the world from the save, fixed steps, the leave; then the break.
    do {
        if (sessions > 0) clock.Advance(o.breaks[1]);
        std::optional<std::string> startSave = SaveFileText(wo.dataDir);
        content::GameWorld world(wo);
        // The interface is laid out for the shape asked for, as a window of that size would have it.
        world.SetScreen(engine::FitScreen({o.windowWidth, o.windowHeight},
                                          {o.safeArea[3], o.safeArea[0], o.safeArea[1], o.safeArea[2]}));
        // The scene loads now rather than in the first frame (the same thing, earlier), so the record
        // and the time away are paid before anything reads them; a replay starts from the paid save.
        world.Scene().Load();
        if (sessions == 0) startLevel = world.Data().sellIndex;
        if (world.Offline().PaidBricks() > 0) startSave = SaveFileText(wo.dataDir);
        offlineBricks += world.Offline().PaidBricks();
        offlineMoney += world.Offline().PaidMoney();
        awaySeconds += world.Offline().PaidAwaySeconds();
        // The headless player of each session plays with a seed of its own.
        Options so = o;
        so.seed = o.seed + uint64_t(sessions);
        GameLoop loop(world, so);
        HeadlessTrace trace(o, startSave, dt, world.Input());
        loop.beforeFrame = [&](uint64_t frame) { trace.BeforeFrame(frame, world, loop.Player()); };
        loop.afterFrame = [&](uint64_t frame) {
            clock.Advance(double(dt));
            trace.AfterFrame(world);
            if (int64_t(done + frame + 1) % framesPerSecond == 0)
                report.Row(world, double(done + frame + 1) * double(dt), clock.Now() - runStart, offlineBricks,
                           offlineMoney);
        };
        // A request to stop (Ctrl-C, a terminal closed, kill) ends the run at the next frame, left as at
        // its end.
        const uint64_t n = std::min(framesPerSession, frames - done);
        FrameInput in;
        in.dt = dt;
        uint64_t ran = 0;
        for (; ran < n && engine::StopRequested() == 0; ++ran) loop.Step(in);
        trace.Finish(ran);
        done += ran;
        ++sessions;
        // 3. Leaving saves once more and writes the session.
        loop.Leave();
        record = world.Data();
        levelsSold = int64_t(world.Data().sellIndex) - startLevel;
        played += world.Scene().Time();
    } while (done < frames && engine::StopRequested() == 0);
    // 4. The summary line.
    PrintSummary(record, fmt::format(",\"time\":{:.4f},\"frames\":{},\"levelsSold\":{},\"saves\":{},"
                                     "\"sessions\":{},\"awaySeconds\":{:.1f},\"offlineBricks\":{},"
                                     "\"offlineMoney\":{:.1f}",
                                     played, done, levelsSold, brick::SaveManager::SavesWritten(), sessions,
                                     awaySeconds, offlineBricks, offlineMoney));
    return StoppedExitCode();
}

}  // namespace app
