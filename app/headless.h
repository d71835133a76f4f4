#pragma once
#include <cstdint>
#include <string>

namespace app {

struct Options {
    bool headless = false;
    double seconds = -1;  // < 0: the mode's default
    double dt = 1.0 / 60.0;
    std::string dataDir;
    uint64_t seed = 1;
    std::string assetDir;
    bool autoplay = false;
    double tapsPerSecond = 3;
    std::string reportPath;
    std::string screenshotPath;
};

int Run(const Options& options);
int RunHeadless(const Options& options);
std::string DefaultDataDir();

}  // namespace app
