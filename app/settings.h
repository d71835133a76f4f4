#pragma once
// The player's sound settings, kept in "settings.json" in the data folder (apart from the game's save).
#include <string>

namespace engine {
class AudioDevice;
}

namespace app {

struct Settings {
    bool soundOn = true;
    int volumeStep = 4;  // 0..kVolumeSteps
    static constexpr int kVolumeSteps = 5;
    float Volume() const;
};

// A missing file gives the defaults; a damaged one too, with one log line. Values out of range are clamped.
Settings LoadSettings(const std::string& dataDir);
Settings ParseSettings(const std::string& json);
std::string SerializeSettings(const Settings& settings);
bool SaveSettings(const std::string& dataDir, const Settings& settings);
void ApplySettings(const Settings& settings, engine::AudioDevice& device);

}  // namespace app
