#include "game/progression/sound_feedback_controller.h"

#include "engine/core/log.h"
#include "game/state/game_manager.h"

namespace brick {

namespace {

std::array<float, 3> Prices(const GameData& d) { return {d.workerMoney, d.mergeMoney, d.incomeMoney}; }

}  // namespace

void SoundFeedbackController::Play(const char* clip) {
    engine::AudioSourceComponent* s = sound.Get();
    if (!s || s->PlayNamed(clip) || missingLogged_) return;
    engine::Log("sound clip \"{}\" is missing; playing nothing for it", clip);
    missingLogged_ = true;
}

void SoundFeedbackController::OnStart() {
    if (manager && manager->data) lastPrice_ = Prices(*manager->data);
}

void SoundFeedbackController::OnFrame() {
    if (!manager || !manager->data) return;
    // 1. A purchase: its price has risen (several in one frame ring once).
    const std::array<float, 3> prices = Prices(*manager->data);
    bool bought = false;
    for (size_t i = 0; i < 3; ++i) bought = bought || prices[i] > lastPrice_[i];
    lastPrice_ = prices;
    if (bought) Play(kPurchase);
    // 2. A merge's second is over: the three have become one.
    if (wasMerging_ && !manager->isMerge) Play(kMerge);
    wasMerging_ = manager->isMerge;
}

}  // namespace brick
