#include "game/progression/panel_feedback_controller.h"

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
}

}  // namespace brick
