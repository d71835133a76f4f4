#include "game/progression/action_feedback_controller.h"

#include <cmath>
#include <optional>

#include "engine/core/log.h"
#include "engine/platform/haptics.h"
#include "game/state/building_stage.h"
#include "game/state/game_manager.h"

namespace brick {

namespace {

std::array<float, 3> Prices(const GameData& d) { return {d.workerMoney, d.mergeMoney, d.incomeMoney}; }

}  // namespace

void ActionFeedbackController::Play(const char* clip) {
    engine::AudioSourceComponent* s = sound.Get();
    if (!s || s->PlayNamed(clip) || missingLogged_) return;
    engine::Log("sound clip \"{}\" is missing; playing nothing for it", clip);
    missingLogged_ = true;
}

void ActionFeedbackController::Buzz(int milliseconds) {
    if (auto* h = GetScene().GetSystem<engine::HapticsSystem>()) h->Pulse(milliseconds);
}

void ActionFeedbackController::OnStart() {
    if (!manager || !manager->data) return;
    lastPrice_ = Prices(*manager->data);
    lastMoney_ = manager->data->totalMoney;
    lastLevel_ = manager->data->sellIndex;
    lastPress_.clear();
    for (const engine::Ref<engine::Button>& b : buttons) lastPress_.push_back(b ? b->pressTime : 0.0f);
}

void ActionFeedbackController::OnFrame() {
    if (!manager || !manager->data) return;
    const GameData& d = *manager->data;
    // 1. A press (the finger down on a button): a pop where it can act, a bonk where it is off.
    for (size_t i = 0; i < buttons.size() && i < lastPress_.size(); ++i) {
        const engine::Button* b = buttons[i].Get();
        if (!b || b->pressTime == lastPress_[i]) continue;
        lastPress_[i] = b->pressTime;
        Play(b->interactable && b->IsActiveAndEnabled() ? kPress : kRefused);
    }
    // 2. A purchase: its price has risen (several in one frame ring once).
    const std::array<float, 3> prices = Prices(d);
    bool bought = false;
    for (size_t i = 0; i < 3; ++i) bought = bought || prices[i] > lastPrice_[i];
    lastPrice_ = prices;
    if (bought) {
        Play(kPurchase);
        Buzz(kPurchaseBuzz);
    }
    // 3. A merge's second is over: the three have become one.
    if (wasMerging_ && !manager->isMerge) Play(kMerge);
    wasMerging_ = manager->isMerge;
    // 4. A sale's bill landed: the money grew by a bill's worth (the crew's last payouts are smaller).
    if (manager->isSell)
        if (const std::optional<float> bill = MoneyPerBill(d.sellIndex); bill && *bill > 0.0f) {
            const double bills = std::floor((d.totalMoney - lastMoney_) / double(*bill) + 0.01);
            for (int k = 0; k < int(std::min(bills, 2.0)); ++k) Play(kCash);
        }
    lastMoney_ = d.totalMoney;
    // 5. The sale, felt: at the press (the sell button locks), and as the building lands on the truck
    //    (the level moves on with the jump).
    const engine::Button* sell = buttons.size() > 3 ? buttons[3].Get() : nullptr;
    const bool selling = sell && sell->IsActiveAndEnabled() && !sell->interactable;
    if (selling && !wasSelling_) Buzz(kSaleBuzz);
    wasSelling_ = selling;
    if (manager->isSell && d.sellIndex != lastLevel_) Buzz(kJumpBuzz);
    lastLevel_ = d.sellIndex;
}

}  // namespace brick
