// The parts every back end shares, and the null back end.
#include <cassert>
#include <cmath>
#include <cstdio>

#include <fmt/core.h>

#include "engine/audio/audio_internal.h"
#include "engine/core/log.h"

namespace engine {

void AudioLog(std::string_view line) { Log("[audio] {}", line); }

float ClampVolume(float volume) {
    // Written as a negated test because each comparison with NaN is false; `volume <= 0.0f` would
    // let NaN through.
    if (!(volume > 0.0f)) return 0.0f;  // also catches NaN
    return volume < 1.0f ? volume : 1.0f;
}

bool CheckPcm(const PcmClip& pcm) {
    // Rejecting channel counts below 1 here also keeps the modulo below from dividing by zero.
    if (pcm.channels < 1 || pcm.channels > 2 || pcm.sampleRate < 8000 || pcm.sampleRate > 192000) {
        AudioLog(fmt::format("refusing PCM clip: {} channels at {} Hz", pcm.channels, pcm.sampleRate));
        return false;
    }
    // Samples are interleaved, so a stereo clip of 5 samples (5 % 2 = 1) ends in half a frame and
    // is refused.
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
    // The cast avoids integer division: 22050 frames at 44100 Hz give 0.5, not 0. A rate of zero
    // gives 0.0.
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
        // With asserts compiled out, a foreign clip is ignored and not counted.
        if (clip.owner != this) return;
        ++plays_;
    }

    void PlayLoop(std::shared_ptr<AudioClip> clip, float /*volume*/) override {
        assert(clip && clip->owner == this && "clip loaded on another device");
        if (clip && clip->owner == this) loop_ = std::move(clip);
    }
    void StopLoop() override { loop_ = nullptr; }
    const AudioClip* Loop() const override { return loop_.get(); }

    void SetMasterVolume(float volume) override { master_ = ClampVolume(volume); }
    float MasterVolume() const override { return master_; }
    void SetMuted(bool muted) override { muted_ = muted; }
    // Mute is only stored; PlayOneShot counts the same either way.
    bool Muted() const override { return muted_; }
    int PlaysStarted() const override { return plays_; }

 private:
    std::shared_ptr<AudioClip> loop_;  // kept alive while it loops
    int plays_ = 0;
    float master_ = 1.0f;
    bool muted_ = false;
};

}  // namespace

std::unique_ptr<AudioDevice> AudioDevice::CreateNull() { return std::make_unique<NullAudioDevice>(); }

// The handle callers keep across Open(): its address stays the same while the sound data moves
// from `pcm` to `inner`.
struct DeferredClip final : AudioClip {
    PcmClip pcm;                        // only until the back end has it
    std::shared_ptr<AudioClip> inner;  // the back end's clip, after Open
};

DeferredAudioDevice::DeferredAudioDevice(Opener opener) : opener_(std::move(opener)) {}
DeferredAudioDevice::~DeferredAudioDevice() = default;

void DeferredAudioDevice::Open() {
    if (opened_) return;
    opened_ = true;
    if (opener_) inner_ = opener_();
    if (!inner_) inner_ = CreateNull();
    inner_->SetMasterVolume(master_);
    inner_->SetMuted(muted_);
    // A loop asked for before: on the back end's copy of its clip (moved over just below).
    const std::shared_ptr<AudioClip> loop = loop_;
    // The clips still alive move to the back end; their samples are not needed any more.
    for (const std::weak_ptr<DeferredClip>& weak : waiting_) {
        if (std::shared_ptr<DeferredClip> clip = weak.lock()) {
            clip->inner = inner_->LoadPcm(clip->pcm);
            clip->pcm = PcmClip{};
        }
    }
    waiting_.clear();
    waiting_.shrink_to_fit();
    if (loop) PlayLoop(loop, loopVolume_);
}

std::shared_ptr<AudioClip> DeferredAudioDevice::LoadWav(const std::string& path) {
    std::optional<PcmClip> pcm = ReadWavLogged(path);
    return pcm ? LoadPcm(*pcm) : nullptr;
}

std::shared_ptr<AudioClip> DeferredAudioDevice::LoadPcm(const PcmClip& pcm) {
    if (!CheckPcm(pcm)) return nullptr;
    auto clip = std::make_shared<DeferredClip>();
    clip->owner = this;
    clip->frames = pcm.Frames();
    clip->sampleRate = pcm.sampleRate;
    if (opened_) {
        clip->inner = inner_->LoadPcm(pcm);
        if (!clip->inner) return nullptr;
    } else {
        clip->pcm = pcm;
        // Only a weak reference is kept, so the caller decides how long the clip lives.
        waiting_.push_back(clip);
    }
    return clip;
}

void DeferredAudioDevice::PlayOneShot(const AudioClip& clip, float volume) {
    assert(clip.owner == this && "clip loaded on another device");
    if (clip.owner != this) return;
    // The cast is valid because this device's LoadPcm creates only DeferredClip objects, and the
    // owner was checked above.
    const auto& deferred = static_cast<const DeferredClip&>(clip);
    if (!opened_) {
        ++playsBeforeOpen_;
        return;
    }
    if (deferred.inner) inner_->PlayOneShot(*deferred.inner, volume);
}

void DeferredAudioDevice::PlayLoop(std::shared_ptr<AudioClip> clip, float volume) {
    assert(clip && clip->owner == this && "clip loaded on another device");
    if (!clip || clip->owner != this) return;
    loop_ = std::move(clip);
    loopVolume_ = volume;
    if (!opened_) return;
    const auto& deferred = static_cast<const DeferredClip&>(*loop_);
    if (deferred.inner) inner_->PlayLoop(deferred.inner, volume);
}

void DeferredAudioDevice::StopLoop() {
    loop_ = nullptr;
    if (inner_) inner_->StopLoop();
}

void DeferredAudioDevice::SetMasterVolume(float volume) {
    master_ = ClampVolume(volume);
    if (inner_) inner_->SetMasterVolume(master_);
}

void DeferredAudioDevice::SetMuted(bool muted) {
    muted_ = muted;
    if (inner_) inner_->SetMuted(muted);
}

int DeferredAudioDevice::PlaysStarted() const {
    // Three plays before Open() and two counted by the back end after it give 5.
    return playsBeforeOpen_ + (inner_ ? inner_->PlaysStarted() : 0);
}

int DeferredAudioDevice::VoicesPlaying() const { return inner_ ? inner_->VoicesPlaying() : 0; }

bool DeferredAudioDevice::IsPlaying(const AudioClip& clip) const {
    if (clip.owner != this || !inner_) return false;
    const auto& deferred = static_cast<const DeferredClip&>(clip);
    return deferred.inner && inner_->IsPlaying(*deferred.inner);
}

AudioSource::AudioSource(AudioDevice* device, std::shared_ptr<AudioClip> clip, float volume)
    : device_(device), clip_(std::move(clip)), volume_(ClampVolume(volume)) {}

void AudioSource::SetVolume(float volume) { volume_ = ClampVolume(volume); }

bool AudioSource::PlayOneShot(float volumeScale) const {
    if (!device_ || !clip_) return false;
    // The scale can only lower the volume: 0.5 scaled by 0.5 plays at 0.25, while a scale of 2 is
    // clamped to 1 and plays at 0.5.
    device_->PlayOneShot(*clip_, volume_ * ClampVolume(volumeScale));
    return true;
}

}  // namespace engine
