#pragma once
// A silent audio device that keeps what was played, in order: the sound queue a player would hear, for
// tests that check which sound goes with what. Clips are the null device's; a clip is told by its
// registered name (NameOf).
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/resources.h"

namespace test_support {

class RecordingAudioDevice final : public engine::AudioDevice {
public:
    struct Play {
        const engine::AudioClip* clip;
        float volume;
    };

    std::shared_ptr<engine::AudioClip> LoadWav(const std::string& path) override { return inner_->LoadWav(path); }
    std::shared_ptr<engine::AudioClip> LoadPcm(const engine::PcmClip& pcm) override { return inner_->LoadPcm(pcm); }
    void PlayOneShot(const engine::AudioClip& clip, float volume) override {
        plays.push_back({&clip, volume});
        inner_->PlayOneShot(clip, volume);
    }
    void PlayLoop(std::shared_ptr<engine::AudioClip> clip, float volume) override {
        loopVolume = volume;
        inner_->PlayLoop(std::move(clip), volume);
    }
    void StopLoop() override { inner_->StopLoop(); }
    const engine::AudioClip* Loop() const override { return inner_->Loop(); }
    void SetMasterVolume(float volume) override { inner_->SetMasterVolume(volume); }
    float MasterVolume() const override { return inner_->MasterVolume(); }
    void SetMuted(bool muted) override { inner_->SetMuted(muted); }
    bool Muted() const override { return inner_->Muted(); }
    int PlaysStarted() const override { return inner_->PlaysStarted(); }

    // The names of the clips played since `from`, in order ("?" for a clip registered under no name).
    std::vector<std::string> Names(const engine::Resources& resources, const std::vector<std::string>& known,
                                   size_t from = 0) const {
        std::vector<std::string> out;
        for (size_t i = from; i < plays.size(); ++i) {
            std::string name = "?";
            for (const std::string& k : known)
                if (auto c = resources.Load<engine::AudioClip>(k); c && c.get() == plays[i].clip) name = k;
            out.push_back(name);
        }
        return out;
    }

    std::vector<Play> plays;
    float loopVolume = 0.0f;

private:
    std::unique_ptr<engine::AudioDevice> inner_ = engine::AudioDevice::CreateNull();
};

}  // namespace test_support
