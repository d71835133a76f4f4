#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "content/game_world.h"

namespace engine {
class FileWriter;
}

namespace app {

struct Options {
    bool headless = false;
    double seconds = -1;  // -1: the mode's default
    double dt = 1.0 / 60.0;
    std::string dataDir;
    uint64_t seed = 1;
    std::string assetDir;
    bool autoplay = false;
    double tapsPerSecond = 3;
    std::string reportPath;
    std::string screenshotPath;
    bool monkey = false;      // autoplay as the soak tests' monkey player
    std::string recordPath;   // write a replay of the run (app/replay.h)
    std::string replayPath;   // play a replay back headless
    bool checksums = false;   // print the state checksum once per game second
    double away = 0;          // start as if this many seconds had passed since the last leave
    std::vector<double> breaks;  // headless: {play, away}: sessions of `play` seconds with breaks between
    int windowWidth = 720;    // --window WxH: the window's size in screen points (headless: the layout's)
    int windowHeight = 1280;
    float safeArea[4] = {0, 0, 0, 0};  // --safe-area T,R,B,L: a notch and home bar to lay out around, points
};

// Every check of the options' values, in one place: "" when the run can go, else the one line that says
// what is wrong (main prints it and exits with code 2). A run never starts with a value it can't use.
std::string CheckOptions(const Options& options);

// The exit code of a copy that finds its data folder held by another running copy.
inline constexpr int kFolderBusy = 3;
// The lock file in the data folder that a running game holds (engine::FolderLock).
inline constexpr const char* kLockFileName = "brickcrew.lock";

int Run(const Options& options);
int RunHeadless(const Options& options);
std::string DefaultDataDir();
// The calendar time of the last leave written in the data folder's "session.json", or `otherwise`. The
// headless and screenshot runs start their clock there (plus --away): only the window reads the system's.
double LastLeave(const std::string& dataDir, double otherwise);
// The world's options from the command line: asset and data folders (the data folder made if missing), seed.
content::WorldOptions WorldOptionsFrom(const Options& options);
// The writer thread the saves of every world of this process go through.
engine::FileWriter& SaveWriter();

}  // namespace app
