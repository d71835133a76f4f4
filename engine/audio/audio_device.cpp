// The parts every back end shares, and the null back end.
#include <cassert>
#include <cmath>
#include <cstdio>

#include <fmt/core.h>

#include "engine/audio/audio_internal.h"

namespace engine {

void AudioLog(std::string_view line) { fmt::print(stderr, "[audio] {}\n", line); }

float ClampVolume(float volume) {
    if (!(volume > 0.0f)) return 0.0f;  // also catches NaN
    return volume < 1.0f ? volume : 1.0f;
}

bool CheckPcm(const PcmClip& pcm) {
    if (pcm.channels < 1 || pcm.channels > 2 || pcm.sampleRate < 8000 || pcm.sampleRate > 192000) {
        AudioLog(fmt::format("refusing PCM clip: {} channels at {} Hz", pcm.channels, pcm.sampleRate));
        return false;
    }
    if (pcm.Frames() == 0 || pcm.samples.size() % pcm.channels != 0) {
        AudioLog(fmt::format("refusing PCM clip: {} samples for {} channels", pcm.samples.size(), pcm.channels));
        return false;
    }
    return true;
}

std::optional<PcmClip> ReadWavLogged(const std::string& path) {
    std::string why;
    std::optional<PcmClip> pcm = ReadWavFile(path, &why);
    if (!pcm) AudioLog(fmt::format("cannot load '{}': {}", path, why));
    return pcm;
}

double ClipSeconds(const AudioClip& clip) {
    return clip.sampleRate > 0 ? static_cast<double>(clip.frames) / clip.sampleRate : 0.0;
}

namespace {

class NullAudioDevice final : public AudioDevice {
 public:
    std::shared_ptr<AudioClip> LoadWav(const std::string& path) override {
        std::optional<PcmClip> pcm = ReadWavLogged(path);
        return pcm ? LoadPcm(*pcm) : nullptr;
    }

    std::shared_ptr<AudioClip> LoadPcm(const PcmClip& pcm) override {
        if (!CheckPcm(pcm)) return nullptr;
        auto clip = std::make_shared<AudioClip>();
        clip->owner = this;
        clip->frames = pcm.Frames();
        clip->sampleRate = pcm.sampleRate;
        return clip;
    }

    void PlayOneShot(const AudioClip& clip, float /*volume*/) override {
        assert(clip.owner == this && "clip loaded on another device");
        if (clip.owner != this) return;
        ++plays_;
    }

    void SetMasterVolume(float volume) override { master_ = ClampVolume(volume); }
    float MasterVolume() const override { return master_; }
    void SetMuted(bool muted) override { muted_ = muted; }
    bool Muted() const override { return muted_; }
    int PlaysStarted() const override { return plays_; }

 private:
    int plays_ = 0;
    float master_ = 1.0f;
    bool muted_ = false;
};

}  // namespace

std::unique_ptr<AudioDevice> AudioDevice::CreateNull() { return std::make_unique<NullAudioDevice>(); }

AudioSource::AudioSource(AudioDevice* device, std::shared_ptr<AudioClip> clip, float volume)
    : device_(device), clip_(std::move(clip)), volume_(ClampVolume(volume)) {}

void AudioSource::SetVolume(float volume) { volume_ = ClampVolume(volume); }

bool AudioSource::PlayOneShot(float volumeScale) const {
    if (!device_ || !clip_) return false;
    device_->PlayOneShot(*clip_, volume_ * ClampVolume(volumeScale));
    return true;
}

}  // namespace engine
