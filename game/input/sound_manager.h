#pragma once
// Plays the brick and building-jump sounds on their game events, while enabled.
#include "engine/audio/audio_component.h"
#include "engine/core/scene.h"

namespace brick {

class SoundManager : public engine::Cloneable<SoundManager> {
public:
    ~SoundManager() override;

    engine::Ref<engine::AudioSourceComponent> sound;  // wired by the scene; plays both effects

    void OnEnable() override;
    void OnDisable() override;
    void OnBrickSound();
    void OnBuildingJump();

private:
    void Play(const char* clipName, bool& missingLogged);
    void Unsubscribe();
    // The scene's teardown runs no disable hooks, so the destructor drops what is still subscribed.
    bool subscribed_ = false;
    bool missingLogged_[2] = {false, false};  // one log line per missing clip
};

}  // namespace brick
