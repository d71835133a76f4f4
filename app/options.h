#pragma once
// The command line's options, apart from everything else: the file that parses them includes the
// parser's headers, the slowest compile of the game, and only small headers beside them.
#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace app
