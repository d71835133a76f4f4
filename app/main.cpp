// brickcrew: the game. Windowed by default; --headless runs the same game with a fixed time step and
// prints one JSON summary line at the end, --replay plays a recorded run again. This file reads the
// command line and hands the run to its front end (windowed.h, headless.h, replay.h).
#include <charconv>
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "app/headless.h"
#include "app/options.h"
#include "app/replay.h"
#include "app/run.h"
#include "app/windowed.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/platform/stop_signals.h"

namespace app {
namespace {

bool ReadSeed(const std::string& text, uint64_t& seed) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seed);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// Runs the game the options ask for, once the data folder is held: in the window (headless where no
// window can be had), a replay, or headless. The process's exit code.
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
    if (!o.replayPath.empty()) return RunReplay(o);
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

}  // namespace
}  // namespace app

int main(int argc, char** argv) {
    app::Options o;
    CLI::App cli{"Brick Crew: lay bricks, hire and merge your crew, sell the building."};
    cli.add_flag("--headless", o.headless, "No window, no audio; fixed time step");
    cli.add_option("--seconds", o.seconds, "Stop after this much game time (headless default 60)");
    cli.add_option("--dt", o.dt, "Fixed frame time in seconds (headless default 1/60)");
    cli.add_option("--data-dir", o.dataDir, "Persistent data folder (default: the per-user data folder)");
    // Taken as text: the parser's own conversion wraps "-1" round to the largest seed and reads a seed
    // past 64 bits as some other one. A seed is digits only, as a replay file writes it.
    std::string seed;
    cli.add_option("--seed", seed, "Seed of the random source, 0 to 18446744073709551615")
        ->check([](const std::string& v) {
            uint64_t value = 0;
            return app::ReadSeed(v, value) ? std::string() : std::string("expected a whole number from 0 to 18446744073709551615");
        });
    cli.add_option("--assets", o.assetDir, "Folder of the game's assets");
    cli.add_flag("--autoplay", o.autoplay, "Headless: play as an attentive player would");
    cli.add_option("--taps-per-second", o.tapsPerSecond, "Autoplay tap rate");
    cli.add_option("--report", o.reportPath, "Autoplay: CSV with one row per game second");
    cli.add_option("--screenshot", o.screenshotPath, "Run --seconds in the window, save the frame as PNG, exit");
    cli.add_flag("--monkey", o.monkey, "Autoplay: random taps, drags and presses of any button");
    cli.add_option("--record", o.recordPath, "Headless: write every input event to this replay file");
    cli.add_option("--replay", o.replayPath, "Play a replay file back headless, printing the checksums");
    cli.add_flag("--checksums", o.checksums, "Headless: print a game state checksum every game second");
    cli.add_option("--away", o.away, "Start as if this many seconds had passed since the last leave");
    cli.add_option("--breaks", o.breaks,
                   "Headless: PLAY,AWAY: leave every PLAY seconds of play and come back AWAY seconds later "
                   "(--seconds counts the play)")
        ->expected(2)
        ->delimiter(',');
    std::string window;
    cli.add_option("--window", window, "Window size in screen points, WxH (default 720x1280)")
        ->check([](const std::string& v) {
            int w = 0, h = 0;
            char x = 0, rest = 0;
            const bool ok = std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &rest) == 3 && (x == 'x' || x == 'X') &&
                            w >= 64 && h >= 64 && w <= 16384 && h <= 16384;
            return ok ? std::string() : std::string("expected WxH, each from 64 to 16384");
        });
    std::string safeArea;
    cli.add_option("--safe-area", safeArea, "Screen edges to keep clear, in points: TOP,RIGHT,BOTTOM,LEFT as in CSS")
        ->check([](const std::string& v) {
            float t = 0, r = 0, b = 0, l = 0;
            char rest = 0;
            const bool ok = std::sscanf(v.c_str(), "%f,%f,%f,%f%c", &t, &r, &b, &l, &rest) == 4 && t >= 0 && r >= 0 &&
                            b >= 0 && l >= 0 && t < 4096 && r < 4096 && b < 4096 && l < 4096;
            return ok ? std::string() : std::string("expected four numbers from 0, TOP,RIGHT,BOTTOM,LEFT");
        });
    // A command line the game can't run with is a usage error: one line and exit code 2, the same for
    // options that don't parse as for the game's own checks below (help and version keep their 0).
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return cli.exit(e);
        std::string what = e.what();
        for (char& c : what)
            if (c == '\n') c = ' ';
        engine::Log("{}", what);
        return 2;
    }
    if (!seed.empty()) app::ReadSeed(seed, o.seed);
    if (!window.empty()) std::sscanf(window.c_str(), "%d%*c%d", &o.windowWidth, &o.windowHeight);
    if (!safeArea.empty())
        std::sscanf(safeArea.c_str(), "%f,%f,%f,%f", &o.safeArea[0], &o.safeArea[1], &o.safeArea[2], &o.safeArea[3]);
    if (const std::string error = app::CheckOptions(o); !error.empty()) {
        engine::Log("{}", error);
        return 2;
    }
    if (!o.replayPath.empty()) o.headless = true;
    return app::Run(o);
}
