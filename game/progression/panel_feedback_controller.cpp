#include "game/progression/panel_feedback_controller.h"

#include <algorithm>
#include <optional>
#include <string>

#include "engine/core/format.h"
#include "engine/ui/ui.h"
#include "game/state/building_stage.h"
#include "game/state/game_manager.h"

namespace brick {

namespace {

void Show(const engine::ObjectRef& ref, bool on) {
    if (engine::GameObject* o = ref.Get(); o && o->ActiveSelf() != on) o->SetActive(on);
}

// Only when it changes: most frames it does not.
void SetText(const engine::Ref<engine::Text>& ref, std::string text) {
    if (engine::Text* t = ref.Get(); t && t->text != text) t->text = std::move(text);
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
    if (noThree && !allTop) {
        const int tier = NeedTier(d);
        const float counts[4] = {d.worker, d.worker2, d.worker25, d.worker3};
        for (int i = 0; i < 3; ++i)
            if (engine::GameObject* dot = mergeDots[size_t(i)].Get())
                if (auto* img = dot->GetComponent<engine::Image>())
                    img->color = float(i) < counts[tier] ? tierColors[size_t(tier)] : emptyDot;
    }
    // 3. A sale (from the complete building to the crew's return) has every button off.
    Show(saleNote, manager->isSell);
    // 4. The goal: the level and the bricks laid of the stage's total; no stage, no count. 5. What a
    //    brick earns. The texts are made again only when what they say has changed.
    if (d.sellIndex != shownLevel_ || d.brickPointIndex != shownBricks_) {
        shownLevel_ = d.sellIndex;
        shownBricks_ = d.brickPointIndex;
        const std::optional<int> stage = StageOfLevel(d.sellIndex);
        SetText(progressLevel, "LEVEL " + std::to_string(d.sellIndex));
        SetText(progressCount, stage ? std::to_string(std::clamp(d.brickPointIndex, 0, StageBrickTotal(*stage))) +
                                           " / " + std::to_string(StageBrickTotal(*stage))
                                     : std::string());
    }
    Show(incomeLine, true);
    if (d.income != shownIncome_)
        if (engine::GameObject* line = incomeLine.Get())
            if (auto* t = line->GetComponent<engine::Text>()) {
                shownIncome_ = d.income;
                t->text = engine::FormatFixed1(d.income) + "$ a brick";
            }
}

int PanelFeedbackController::NeedTier(const GameData& d) {
    const float counts[4] = {d.worker, d.worker2, d.worker25, d.worker3};
    // The most of one tier among those that can still grow, the lower on a tie. The lowest tier grows
    // by nothing (a hire adds to the second), so two of it never become three.
    int best = 1;
    for (int t = 2; t < 4; ++t)
        if (counts[t] > counts[best]) best = t;
    return best;
}

}  // namespace brick
