#pragma once
// What the player does, heard: a press on a button pops (a press on one that is off bonks instead), a
// purchase rings (a hire, a raise of the income, the press of a merge), three workers becoming one pop
// as the burst goes off, and each of a sale's bills lands with a cash ping. Only what is heard: it
// reads the record, the game manager's flags and the buttons, and plays clips by name through the
// scene's audio source.
#include <array>
#include <vector>

#include "engine/audio/audio_component.h"
#include "engine/core/scene.h"
#include "engine/ui/ui.h"

namespace brick {

class GameManager;

class ActionFeedbackController : public engine::Cloneable<ActionFeedbackController> {
public:
    GameManager* manager = nullptr;
    engine::Ref<engine::AudioSourceComponent> sound;
    // The buttons whose presses are heard (each press sets its pressTime).
    std::vector<engine::Ref<engine::Button>> buttons;

    static constexpr const char* kPress = "ButtonSound";
    static constexpr const char* kRefused = "RefusedSound";
    static constexpr const char* kPurchase = "PurchaseSound";
    static constexpr const char* kMerge = "MergeSound";
    static constexpr const char* kCash = "CashSound";

    void OnStart() override;
    void OnFrame() override;

private:
    void Play(const char* clip);
    std::array<float, 3> lastPrice_{};  // hire, merge, income: each purchase raises its own
    std::vector<float> lastPress_;
    double lastMoney_ = 0.0;
    bool wasMerging_ = false;
    bool missingLogged_ = false;
};

}  // namespace brick
