/*
 * Formats game events as JSON and appends them to a log through one shared object, stamping each
 * with the time last given to SetTime.
 */
#include "engine/sdk/sdk.h"

#include <cstdio>

#include <fmt/core.h>

#include "engine/core/log.h"

namespace engine {

PublisherSdk& PublisherSdk::Get() {
    static PublisherSdk sdk;
    return sdk;
}

void PublisherSdk::SetDataFolder(const std::string& folder) { path_ = folder.empty() ? "" : folder + "/analytics.jsonl"; }

void PublisherSdk::Record(const std::string& json) {
    // Counted before the path check and the open, so Reports() includes lines that never reached
    // the disk.
    ++reports_;
    if (path_.empty()) return;
    FILE* f = std::fopen(path_.c_str(), "ab");
    if (!f) {
        Log("analytics: cannot open {}", path_);
        return;
    }
    std::fputs(json.c_str(), f);
    std::fputc('\n', f);
    std::fclose(f);
}

void PublisherSdk::LevelStarted(int level) {
    // Doubled braces are fmt's escape for literal ones: level 3 at 1.5 gives
    // {"event":"level_started","level":3,"time":1.500}.
    Record(fmt::format("{{\"event\":\"level_started\",\"level\":{},\"time\":{:.3f}}}", level, time_));
}

void PublisherSdk::LevelFinished(bool complete, int score) {
    Record(fmt::format("{{\"event\":\"level_finished\",\"complete\":{},\"score\":{},\"time\":{:.3f}}}",
                       complete ? "true" : "false", score, time_));
}

void PublisherSdk::ShowSettings() {
    Record(fmt::format("{{\"event\":\"show_settings\",\"time\":{:.3f}}}", time_));
    // Calling an empty std::function throws, hence the test.
    if (onShowSettings) onShowSettings();
}

}  // namespace engine
