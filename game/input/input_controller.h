#pragma once
// Taps speed the crew up: every tap adds half a second to the meter, the meter picks one of five speed
// levels each frame, and the level's values go to the game manager, from where every worker takes them.
// Also counts the player's taps for good and drives the two tap hints.
#include "engine/core/scene.h"
#include "game/state/game_manager.h"

namespace brick {

// The speed level (1 slowest to 5 fastest) a meter value selects; 0 when none does (-0.5 or less).
int SpeedLevelOf(float speedCooldown);

class InputController : public engine::Cloneable<InputController> {
public:
    engine::Ref<GameManager> manager;
    engine::ObjectRef tapToSpeedUp;  // the reminder, shown after about 5 s without a tap
    engine::ObjectRef tapTapTap;     // the first-use hint, gone for good after the fourth tap

    void OnCreate() override;
    void OnFrame() override;

private:
    void HideFirstUseHintIfLearnt();
};

}  // namespace brick
