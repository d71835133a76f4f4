#include "engine/sdk/sdk.h"


#include <fmt/core.h>

#include "engine/core/files.h"
#include "engine/core/log.h"

namespace engine {

PublisherSdk& PublisherSdk::Get() {
    static PublisherSdk sdk;
    return sdk;
}

void PublisherSdk::SetDataFolder(const std::string& folder) {
    path_ = folder.empty() ? "" : folder + PathSeparator() + "analytics.jsonl";
    writeError_ = 0;
}

void PublisherSdk::Record(const std::string& json) {
    ++reports_;
    if (path_.empty()) return;
    const FileResult r = AppendToLog(path_, json + '\n', kMaxLogBytes);
    // One line per kind of trouble, not one per report.
    if (!r && r.error != writeError_) Log("analytics: cannot write {}: {}", path_, FileErrorText(r.error));
    if (r && writeError_ != 0) Log("analytics: {} is written again", path_);
    writeError_ = r.error;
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
