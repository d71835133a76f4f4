#pragma once
// Shared by the back ends; not part of the public interface. No SDL types here.
#include <optional>
#include <string>
#include <string_view>

#include "engine/audio/audio.h"

namespace engine {

struct AudioClip {
    virtual ~AudioClip() = default;
    const AudioDevice* owner = nullptr;  // a clip only plays on the device that loaded it
    int frames = 0;
    int sampleRate = 0;
};

// One line through the engine's log, tagged so it can be told apart from the rest.
void AudioLog(std::string_view line);

// Volumes from callers are clamped to 0..1; NaN counts as silence.
float ClampVolume(float volume);

// False with one log line for samples no back end can play; shared so both refuse the same data.
bool CheckPcm(const PcmClip& pcm);

// ReadWavFile with the one log line on failure.
std::optional<PcmClip> ReadWavLogged(const std::string& path);

}  // namespace engine
