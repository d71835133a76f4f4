#pragma once
// The finished building, made a moment: when the last brick is laid a burst of confetti goes off over
// the building with dust at its foot, a chime plays (and the phone buzzes), and the SELL button pops in
// carrying the reward the sale will pay. Only what the player sees and hears: the building-complete check and the sale stay the
// upgrade manager's.
#include <array>

#include "engine/audio/audio_component.h"
#include "engine/core/scene.h"
#include "engine/ui/ui.h"

namespace brick {

class GameManager;

class CompletionFeedbackController : public engine::Cloneable<CompletionFeedbackController> {
public:
    GameManager* manager = nullptr;
    engine::ObjectRef sellButton;                // an object with a Button
    engine::Ref<engine::Text> reward;            // on the sell button: what the sale pays
    std::array<engine::ObjectRef, 5> buildings;  // each stage's finished building
    engine::Ref<engine::AudioSourceComponent> sound;
    float popSeconds = 0.45f;                    // the sell button's pop in

    static constexpr const char* kBurst = "Confetti";          // the effect's template
    static constexpr const char* kChime = "CompleteSound";    // the clip
    static constexpr int kBuzz = 70;                          // milliseconds

    void OnFrame() override;

private:
    void Celebrate(int stage);
    bool wasComplete_ = false;
    double poppedAt_ = -1.0;
    bool chimeMissingLogged_ = false;
};

}  // namespace brick
