#include "game/progression/panel_feedback_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/core/portable_math.h"
#include "engine/ui/ui.h"
#include "game/state/game_manager.h"

namespace brick {

namespace {

void Show(const engine::ObjectRef& ref, bool on) {
    if (engine::GameObject* o = ref.Get(); o && o->ActiveSelf() != on) o->SetActive(on);
}

}  // namespace

void PanelFeedbackController::OnFrame() {
    if (!manager || !manager->data) return;
    const GameData& d = *manager->data;
    // 1. Hire: the crew is full. The same sum as the button's own condition.
    const bool full = d.worker + d.worker2 + d.worker25 + d.worker3 + d.worker4 >= float(kMaxWorkers);
    Show(hireReason, full);
    Show(hirePrice, !full);
    // 2. Merge: a full crew all of the top tier has no tier above to merge into, and no hire can bring
    //    one below it: that is as far as merging goes. Otherwise no tier that merges has three workers
    //    (the top tier never merges), which a hire or a merge below can still change.
    const bool allTop = full && d.worker <= 0 && d.worker2 <= 0 && d.worker25 <= 0 && d.worker3 <= 0;
    const bool noThree = d.worker < 3 && d.worker2 < 3 && d.worker25 < 3 && d.worker3 < 3;
    Show(mergeMax, allTop);
    Show(mergePrice, !allTop);
    Show(mergeReason, noThree && !allTop);
    // 3. The sell button, once pressed (locked while it shows): a quick swell, then it shrinks away.
    //    Back to full size for the next building, when it is hidden.
    engine::GameObject* sell = sellButton.Get();
    if (!sell) return;
    const auto* button = sell->GetComponent<engine::Button>();
    const bool leaving = sell->ActiveSelf() && button && !button->interactable;
    if (!leaving) {
        lockedAt_ = -1.0;
        if (sell->LocalScale() != glm::vec3(1.0f)) sell->SetLocalScale(glm::vec3(1.0f));
        return;
    }
    if (lockedAt_ < 0.0) lockedAt_ = Time();
    const float u = std::clamp(float(Time() - lockedAt_) / leaveSeconds, 0.0f, 1.0f);
    // 0 to 0.25: up to 1.1; then down to nothing, faster and faster.
    const float v = (u - 0.25f) / 0.75f;
    const float s = u < 0.25f ? 1.0f + 0.1f * engine::Sin(u / 0.25f * 1.5707963f) : 1.1f * (1.0f - v * v);
    sell->SetLocalScale(glm::vec3(std::max(s, 0.0f), std::max(s, 0.0f), 1.0f));
}

}  // namespace brick
