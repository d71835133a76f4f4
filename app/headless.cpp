#include "app/headless.h"
#include "app/game_loop.h"
#include "app/replay.h"
#include "app/windowed.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <memory>
#include <cstdio>

#include <fmt/core.h>

#include "content/world/game_world.h"
#include "engine/core/file_writer.h"
#include "engine/core/files.h"
#include "engine/platform/stop_signals.h"
#include "engine/platform/wall_clock.h"
#include "engine/platform/window.h"
#include "engine/core/log.h"
#include "game/autoplay/autoplayer.h"
#include "game/state/building_stage.h"
#include "game/state/game_manager.h"
#include "game/progression/offline_manager.h"
#include "game/state/save_manager.h"
#include "game/state/session_manager.h"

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

// The files the game keeps in its data folder. What they leave beside them is named after them: the
// kept-aside copies ("GameData.txt.corrupt.1"), the temporaries of a write ("session.json.tmp.<...>"),
// the older analytics ("analytics.jsonl.1").
constexpr const char* kFolderFiles[] = {"GameData.txt", "session.json", "settings.json", "analytics.jsonl",
                                        kLockFileName};

// The data folder's own file that `name` is (or leaves beside it), or null.
const char* FolderFileNamed(const std::string& name) {
    for (const char* own : kFolderFiles) {
        const size_t n = std::char_traits<char>::length(own);
        if (name.compare(0, n, own) == 0 && (name.size() == n || name[n] == '.')) return own;
    }
    return nullptr;
}

// Which of the data folder's own files `path` is once its links are resolved, or the same file under
// another name (a hard link); null when it is none of them.
const char* FolderFileAt(const std::string& path, const std::string& dataDir) {
    namespace fs = std::filesystem;
    std::error_code ec, fec;
    const fs::path file = fs::weakly_canonical(fs::absolute(path, ec), ec);
    const fs::path folder = fs::weakly_canonical(fs::absolute(dataDir, fec), fec);
    if (!ec && !fec && file.parent_path() == folder)
        if (const char* own = FolderFileNamed(file.filename().string())) return own;
    if (!fs::exists(file, ec)) return nullptr;
    for (fs::directory_iterator it(folder, fec), end; !fec && it != end; it.increment(fec)) {
        const char* own = FolderFileNamed(it->path().filename().string());
        if (own && fs::equivalent(it->path(), file, ec)) return own;
    }
    return nullptr;
}

}  // namespace

std::string CheckOptions(const Options& o) {
    // 1. --seconds: a finite game time, 0 or more (nan or inf would run for ever).
    if (!std::isfinite(o.seconds) || (o.seconds < 0 && o.seconds != -1))
        return fmt::format("--seconds {}: give a finite number of seconds, 0 or more", o.seconds);
    // 2. --dt: the scene steps in 32-bit floats, so the frame time must stay above 0 and finite as one
    //    (1e-50 would become 0, and a run of 0 s frames never ends).
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    if (!(o.dt > 0 && o.dt <= kFloatMax && float(o.dt) > 0.0f))
        return fmt::format("--dt {}: give a frame time above 0 s that a 32-bit float can hold", o.dt);
    // 3. Together: a count of frames that a run can make (2^53, where a double still counts whole frames).
    //    A screenshot in the window steps at 1/60 s whatever --dt says.
    const double seconds = o.seconds < 0 ? 60.0 : o.seconds;
    const double step = !o.headless && !o.screenshotPath.empty() ? 1.0 / 60.0 : double(float(o.dt));
    if (seconds / step > 9007199254740992.0)
        return fmt::format("--seconds {} at --dt {}: more frames than a run can count", o.seconds, o.dt);
    // 4. A replay saves as it plays: it never plays in a folder that holds a player's save.
    if (!o.replayPath.empty() && !o.dataDir.empty() && SaveFileExists(o.dataDir))
        return fmt::format("--data-dir {} holds a save; a replay plays in a folder without one, or in a "
                           "temporary folder of its own when --data-dir is left out", o.dataDir);
    // 5. The headless player's tap rate.
    if (!std::isfinite(o.tapsPerSecond) || o.tapsPerSecond < 0 || o.tapsPerSecond > kFloatMax)
        return fmt::format("--taps-per-second {}: give a finite rate, 0 or more", o.tapsPerSecond);
    // 6. Time away and breaks: finite, and a session a count of frames too.
    if (!std::isfinite(o.away)) return fmt::format("--away {}: give a finite number of seconds", o.away);
    if (!o.breaks.empty()) {
        if (o.breaks.size() != 2 || !std::isfinite(o.breaks[0]) || !std::isfinite(o.breaks[1]) ||
            !(o.breaks[0] > 0) || !(o.breaks[1] >= 0) || o.breaks[0] / step > 9007199254740992.0)
            return "--breaks takes PLAY,AWAY: seconds of play above 0, seconds away of 0 or more";
        if (!o.recordPath.empty()) return "a run with breaks is several runs: it cannot be recorded as one replay";
    }
    // 7. What a run writes on its own never goes over one of the data folder's files: a report opened
    //    over the save would empty it before the game reads it. A replay without --data-dir plays in a
    //    folder of its own and writes none of these.
    if (o.replayPath.empty() || !o.dataDir.empty()) {
        const std::pair<const char*, const std::string*> outputs[] = {
            {"--report", &o.reportPath}, {"--record", &o.recordPath}, {"--screenshot", &o.screenshotPath}};
        std::string dataDir;
        for (const auto& [option, path] : outputs) {
            if (path->empty()) continue;
            if (dataDir.empty()) dataDir = o.dataDir.empty() ? DefaultDataDir() : o.dataDir;
            if (const char* own = FolderFileAt(*path, dataDir))
                return fmt::format("{} {}: that is the data folder's {}; write it somewhere else", option, *path,
                                   own);
        }
    }
    return {};
}

std::string DefaultDataDir() {
    std::string p = engine::Window::PrefPath("BrickCrew", "BrickCrew");
    while (!p.empty() && p.back() == '/') p.pop_back();
    return p.empty() ? std::string(".") : p;
}

double LastLeave(const std::string& dataDir, double otherwise) {
    // Read quietly: the game itself reports a damaged file when it starts.
    const auto text = engine::ReadWholeFile(dataDir + engine::PathSeparator() + "session.json", size_t(64) << 10);
    const auto session = text ? brick::SessionManager::Parse(*text) : std::nullopt;
    return session ? session->leftAt : otherwise;
}

engine::FileWriter& SaveWriter() {
    // The platform's thread for the saves, for every world this process runs.
    static engine::FileWriter writer;
    return writer;
}

content::WorldOptions WorldOptionsFrom(const Options& o) {
    content::WorldOptions wo;
    wo.saveWriter = &SaveWriter();
    if (!o.assetDir.empty()) wo.assetDir = o.assetDir;
    wo.dataDir = o.dataDir.empty() ? DefaultDataDir() : o.dataDir;
    wo.seed = o.seed;
    wo.assumedAwaySeconds = o.away;  // --away on a folder no game has left: a leave that long ago
    engine::MakeDirectories(wo.dataDir);
    return wo;
}

int RunHeadless(const Options& o) {
    if (!o.replayPath.empty()) return RunReplay(o);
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
    std::string record;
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
        record = brick::SaveManager::Serialize(world.Data());
        record.pop_back();  // the closing brace: the summary adds its own members
        levelsSold = int64_t(world.Data().sellIndex) - startLevel;
        played += world.Scene().Time();
    } while (done < frames && engine::StopRequested() == 0);
    // 4. The summary line.
    fmt::print("{},\"time\":{:.4f},\"frames\":{},\"levelsSold\":{},\"saves\":{},\"sessions\":{},"
               "\"awaySeconds\":{:.1f},\"offlineBricks\":{},\"offlineMoney\":{:.1f}}}\n",
               record, played, done, levelsSold, brick::SaveManager::SavesWritten(), sessions, awaySeconds,
               offlineBricks, offlineMoney);
    std::fflush(stdout);
    return StoppedExitCode();
}

int Run(const Options& o) {
    // From here on the system's requests to stop end the run as quitting does: saved, and left.
    engine::CatchStopSignals();
    // One running game per data folder: two would each save over the other's progress. The lock is
    // held to the end of the run; a replay in a folder of its own needs none.
    engine::FolderLock lock;
    if (o.replayPath.empty() || !o.dataDir.empty()) {
        const std::string dir = o.dataDir.empty() ? DefaultDataDir() : o.dataDir;
        engine::MakeDirectories(dir);
        lock = engine::FolderLock(dir, kLockFileName);
        if (lock.GetState() == engine::FolderLock::State::Busy) {
            engine::Log("the data folder {} is in use by another Brick Crew that is running; quit that one first "
                        "or choose another --data-dir",
                        dir);
            if (!o.headless && o.replayPath.empty())
                ShowFolderBusy(o, "Brick Crew is already running\nfrom this data folder.\nPlease close it first.");
            return kFolderBusy;
        }
        // Something else in the lock file's place can't be locked: a second copy would run beside this one.
        if (lock.GetState() == engine::FolderLock::State::NotRegular) {
            engine::Log("the data folder {} has something other than a file at {}; remove it, or choose another "
                        "--data-dir",
                        dir, kLockFileName);
            return kFolderBusy;
        }
        if (lock.GetState() == engine::FolderLock::State::Failed)
            engine::Log("cannot lock the data folder {} ({}); a second copy started on it could save over this one",
                        dir, engine::FileErrorText(lock.Error()));
    }
    if (!o.headless) {
        const int rc = RunWindowed(o);
        if (rc == kNoDisplay) {
            engine::Log("no display: run with --headless, or set DISPLAY");
            return 1;
        }
        if (rc != kNoWindow) return rc;
        engine::Log("no window could be opened; running headless");
    }
    return RunHeadless(o);
}

}  // namespace app
