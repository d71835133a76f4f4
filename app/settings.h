#pragma once
// The player's settings (the sound, the music, the phone's buzz), kept in "settings.json" in the data
// folder (apart from the game's save).
#include <memory>
#include <string>

namespace engine {
class AudioDevice;
struct AudioClip;
}

namespace app {

struct Settings {
    bool soundOn = true;
    // The background music, off until the player asks for it: the game's own sounds say what happens.
    bool musicOn = false;
    // The phone buzzes for purchases, the sale and a finished building (where it can).
    bool hapticsOn = true;
    int volumeStep = 4;  // 0..kVolumeSteps
    static constexpr int kVolumeSteps = 5;
    float Volume() const;
};

// A missing file gives the defaults; a damaged one too, with one log line. Values out of range are clamped.
Settings LoadSettings(const std::string& dataDir);
Settings ParseSettings(const std::string& json);
std::string SerializeSettings(const Settings& settings);
bool SaveSettings(const std::string& dataDir, const Settings& settings);
// The sound and the volume on the device; the music loop played or stopped (with the sound on and the
// music asked for; `music` may be null: no loop to play).
void ApplySettings(const Settings& settings, engine::AudioDevice& device,
                   const std::shared_ptr<engine::AudioClip>& music = nullptr);
// The music's own volume: the loop is made quiet enough to sit under the sounds (-23 dBFS at its peak).
inline constexpr float kMusicVolume = 1.0f;

}  // namespace app
