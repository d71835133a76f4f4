#pragma once
// A sound for what the player does: a purchase rings (a hire, a raise of the income, the press of a
// merge), and three workers becoming one pop as the burst goes off. Only what is heard: it reads the
// record and the game manager's flags, and plays clips by name through the scene's audio source.
#include <array>

#include "engine/audio/audio_component.h"
#include "engine/core/scene.h"

namespace brick {

class GameManager;

class SoundFeedbackController : public engine::Cloneable<SoundFeedbackController> {
public:
    GameManager* manager = nullptr;
    engine::Ref<engine::AudioSourceComponent> sound;

    static constexpr const char* kPurchase = "PurchaseSound";
    static constexpr const char* kMerge = "MergeSound";

    void OnStart() override;
    void OnFrame() override;

private:
    void Play(const char* clip);
    std::array<float, 3> lastPrice_{};  // hire, merge, income: each purchase raises its own
    bool wasMerging_ = false;
    bool missingLogged_ = false;
};

}  // namespace brick
