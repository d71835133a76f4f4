#include "game/input/sound_manager.h"

#include "engine/core/log.h"
#include "game/state/event_manager.h"

namespace brick {

SoundManager::~SoundManager() {
    if (subscribed_) Unsubscribe();
}

void SoundManager::OnEnable() {
    EventManager::AddHandler(GameEvent::OnBrickSound, Callback::Bind<&SoundManager::OnBrickSound>(this));
    EventManager::AddHandler(GameEvent::OnBuildingJump, Callback::Bind<&SoundManager::OnBuildingJump>(this));
    subscribed_ = true;
}

void SoundManager::OnDisable() { Unsubscribe(); }

void SoundManager::Unsubscribe() {
    // Callbacks made afresh are equal to the subscribed ones (same object, same operation).
    EventManager::RemoveHandler(GameEvent::OnBrickSound, Callback::Bind<&SoundManager::OnBrickSound>(this));
    EventManager::RemoveHandler(GameEvent::OnBuildingJump, Callback::Bind<&SoundManager::OnBuildingJump>(this));
    subscribed_ = false;
}

void SoundManager::OnBrickSound() { Play("BrickSound", missingLogged_[0]); }

void SoundManager::OnBuildingJump() { Play("BuildingJumpSound", missingLogged_[1]); }

void SoundManager::Play(const char* clipName, bool& missingLogged) {
    // 1. The clip by name, at every event, as the current clip. 2. Once, over whatever still plays.
    engine::AudioSourceComponent* source = sound.Get();
    if (!source) return;
    source->clip = GetScene().GetResources().Load<engine::AudioClip>(clipName);
    if (!source->clip && !missingLogged) {
        engine::Log("sound clip \"{}\" is missing; playing nothing for it", clipName);
        missingLogged = true;
    }
    source->PlayOneShot();
}

}  // namespace brick
