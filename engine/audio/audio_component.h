#pragma once
// An audio source on a scene object. The device comes from the scene's AudioSystem; clips are
// resources (engine::AudioClip registered by name).
#include "engine/audio/audio.h"
#include <string>

#include "engine/core/scene.h"

namespace engine {

class AudioSystem : public SceneSystem {
public:
    explicit AudioSystem(AudioDevice* device) : device(device) {}
    AudioDevice* device = nullptr;
};

class AudioSourceComponent : public Cloneable<AudioSourceComponent> {
public:
    float volume = 1.0f;
    std::shared_ptr<AudioClip> clip;
    // Plays the current clip once, over whatever is still playing.
    void PlayOneShot() {
        auto* sys = GetScene().GetSystem<AudioSystem>();
        if (!sys || !sys->device || !clip) return;
        AudioSource(sys->device, clip, volume).PlayOneShot();
    }
    // Makes the clip registered under `name` the current one and plays it once, over whatever is still
    // playing; false (and nothing played) when no such clip is registered.
    bool PlayNamed(const std::string& name) {
        clip = GetScene().GetResources().Load<AudioClip>(name);
        if (!clip) return false;
        PlayOneShot();
        return true;
    }
    bool WantsFrame() const override { return false; }
    bool WantsTriggers() const override { return false; }
};

}  // namespace engine
