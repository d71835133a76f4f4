#include "game/input/input_controller.h"

#include <cassert>

#include "engine/input/input.h"

namespace brick {

namespace {

struct SpeedLevel {
    float above;  // the level holds when the meter is greater than this
    float speed, acceleration, animSpeed;
};

// Fastest first; the first row that holds is taken. A meter at -0.5 or below keeps the current values.
constexpr SpeedLevel kSpeedLevels[] = {
    {1.9f, 8.0f, 25.0f, 2.0f},
    {1.4f, 7.0f, 20.0f, 1.75f},
    {0.9f, 6.0f, 15.0f, 1.5f},
    {0.4f, 5.0f, 10.0f, 1.25f},
    {-0.5f, 4.0f, 8.0f, 1.0f},
};

}  // namespace

int SpeedLevelOf(float speedCooldown) {
    for (int i = 0; i < 5; ++i)
        if (speedCooldown > kSpeedLevels[i].above) return 5 - i;
    return 0;
}

void InputController::HideFirstUseHintIfLearnt() {
    if (manager->data->tapIndex > 3 && tapTapTap) tapTapTap->SetActive(false);
}

void InputController::OnCreate() {
    assert(manager && manager->data && "InputController needs the game manager wired, loaded first");
    HideFirstUseHintIfLearnt();
}

void InputController::OnFrame() {
    GameManager& gm = *manager;
    const float dt = DeltaTime();
    const engine::Input* input = GetScene().GetSystem<engine::Input>();
    const bool tap = input && input->PointerDown();

    // 1. Count the tap and restart the reminder's wait.
    if (tap) {
        CountUp(gm.data->tapIndex);
        gm.tapCooldown = 5.0f;
    }
    // 2. Four taps and the player knows.
    HideFirstUseHintIfLearnt();
    // 3. The reminder's wait runs down and rests just below -0.1.
    if (gm.tapCooldown >= -0.1f) gm.tapCooldown -= dt;
    // 4. The reminder shows after the wait, never during a sale, never before the player knows.
    if (tapToSpeedUp)
        tapToSpeedUp->SetActive(gm.tapCooldown <= 0.1f && !gm.isSell && gm.data->tapIndex > 3);
    // 5. The tap fills the meter, which so never passes 2.5.
    if (tap && gm.speedCooldown <= 2.0f) gm.speedCooldown += 0.5f;
    // 6. The meter drains and rests just below -0.1.
    if (gm.speedCooldown >= -0.1f) gm.speedCooldown -= dt;
    // 7. Laying and selling own the speed values while they run.
    if (gm.isSell || gm.isPut) return;
    for (const SpeedLevel& level : kSpeedLevels) {
        if (gm.speedCooldown > level.above) {
            gm.speed = level.speed;
            gm.acceleration = level.acceleration;
            gm.animSpeed = level.animSpeed;
            return;
        }
    }
}

}  // namespace brick
