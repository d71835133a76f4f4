#pragma once
// The publisher's SDK as this build has it: every report becomes one JSON line in "analytics.jsonl" in the
// data folder, so balancing runs and tests can read them back. The file is written as the data folder's
// other files are (a regular file only, never through a link, never waiting on a FIFO); past
// kMaxLogBytes it becomes "analytics.jsonl.1" and a new one begins. A report that can't be written is
// dropped, with one log line for each kind of trouble.
#include <cstddef>
#include <functional>
#include <string>

namespace engine {

class PublisherSdk {
public:
    static PublisherSdk& Get();
    void SetDataFolder(const std::string& folder);
    void LevelStarted(int level);
    void LevelFinished(bool levelComplete, int score);
    void ShowSettings();
    // The game's settings screen, opened by ShowSettings.
    std::function<void()> onShowSettings;
    int Reports() const { return reports_; }
    // An hour of play writes about 4 KB: this keeps weeks of it.
    static constexpr size_t kMaxLogBytes = size_t(256) << 10;

private:
    void Record(const std::string& json);
    std::string path_;
    int reports_ = 0;
    int writeError_ = 0;  // the trouble already logged, 0 while the reports are written
    double time_ = 0;

public:
    // Game time of the reports, set by the loop.
    void SetTime(double t) { time_ = t; }
};

}  // namespace engine
