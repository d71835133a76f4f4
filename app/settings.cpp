#include "app/settings.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/audio/audio.h"
#include "engine/core/files.h"
#include "engine/core/log.h"

namespace app {

namespace {
std::string PathIn(const std::string& dataDir) {
    // An empty folder name means the current folder; without this the path would start at the
    // root.
    return (dataDir.empty() ? std::string(".") : dataDir) + engine::PathSeparator() + "settings.json";
}
}  // namespace

// Step 4 of 5 gives 0.8. The casts come before the division, which in whole numbers would give 0
// below the top step.
float Settings::Volume() const { return float(std::clamp(volumeStep, 0, kVolumeSteps)) / float(kVolumeSteps); }

Settings ParseSettings(const std::string& text) {
    Settings s;
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) {
        engine::Log("settings.json is damaged; using the default settings");
        return s;
    }
    if (auto it = j.find("soundOn"); it != j.end() && it->is_boolean()) s.soundOn = it->get<bool>();
    if (auto it = j.find("musicOn"); it != j.end() && it->is_boolean()) s.musicOn = it->get<bool>();
    if (auto it = j.find("hapticsOn"); it != j.end() && it->is_boolean()) s.hapticsOn = it->get<bool>();
    // Clamped before the conversion: a step like 1e300 does not fit an int.
    if (auto it = j.find("volumeStep"); it != j.end() && it->is_number())
        s.volumeStep = int(std::clamp(it->get<double>(), 0.0, double(Settings::kVolumeSteps)));
    return s;
}

std::string SerializeSettings(const Settings& s) {
    nlohmann::json j;
    j["soundOn"] = s.soundOn;
    j["volumeStep"] = std::clamp(s.volumeStep, 0, Settings::kVolumeSteps);
    j["musicOn"] = s.musicOn;
    j["hapticsOn"] = s.hapticsOn;
    return j.dump();
}

Settings LoadSettings(const std::string& dataDir) {
    const auto text = engine::ReadWholeFile(PathIn(dataDir));
    return text ? ParseSettings(*text) : Settings{};
}

bool SaveSettings(const std::string& dataDir, const Settings& s) {
    const engine::FileResult r = engine::WriteFileAtomic(PathIn(dataDir), SerializeSettings(s));
    if (r) return true;
    engine::Log("could not write {}: {}", PathIn(dataDir), engine::FileErrorText(r.error));
    return false;
}

void ApplySettings(const Settings& s, engine::AudioDevice& device, const std::shared_ptr<engine::AudioClip>& music) {
    device.SetMuted(!s.soundOn);
    device.SetMasterVolume(s.Volume());
    if (s.soundOn && s.musicOn && music) {
        if (device.Loop() != music.get()) device.PlayLoop(music, kMusicVolume);
    } else if (device.Loop()) {
        device.StopLoop();
    }
}

}  // namespace app
