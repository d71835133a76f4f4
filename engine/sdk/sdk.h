#pragma once
// The publisher's SDK as this build has it: every report becomes one JSON line in "analytics.jsonl" in the
// data folder, so balancing runs and tests can read them back.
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

private:
    void Record(const std::string& json);
    std::string path_;
    int reports_ = 0;
    double time_ = 0;

public:
    // Game time of the reports, set by the loop.
    void SetTime(double t) { time_ = t; }
};

}  // namespace engine
