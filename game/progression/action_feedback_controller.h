#pragma once
// What the player does, heard and felt: a press on a button pops (a press on one that is off bonks
// instead), a purchase rings and buzzes (a hire, a raise of the income, the press of a merge), three
// workers becoming one pop as the burst goes off, the sale buzzes at the press and thumps as the
// building lands on the truck, and each of its bills lands with a cash ping. Only what is heard and
// felt: it reads the record, the game manager's flags and the buttons, and plays clips by name through
// the scene's audio source and buzzes through the scene's haptics.
#include <array>
#include <cstdint>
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
    // The buttons whose presses are heard (each press sets its pressTime): hire, merge, income, sell,
    // and any more after them.
    std::vector<engine::Ref<engine::Button>> buttons;

    static constexpr const char* kPress = "ButtonSound";
    static constexpr const char* kRefused = "RefusedSound";
    static constexpr const char* kPurchase = "PurchaseSound";
    static constexpr const char* kMerge = "MergeSound";
    static constexpr const char* kCash = "CashSound";
    // The buzzes, milliseconds.
    static constexpr int kPurchaseBuzz = 25, kSaleBuzz = 50, kJumpBuzz = 90;

    void OnStart() override;
    void OnFrame() override;
    // A press on a control drawn over the game rather than in the scene (the settings card's): heard
    // as a button's press is.
    void HearPress() { Play(kPress); }

private:
    void Play(const char* clip);
    void Buzz(int milliseconds);
    std::array<float, 3> lastPrice_{};  // hire, merge, income: each purchase raises its own
    std::vector<float> lastPress_;
    double lastMoney_ = 0.0;
    int32_t lastLevel_ = 0;
    bool wasMerging_ = false;
    bool wasSelling_ = false;
    bool missingLogged_ = false;
};

}  // namespace brick
