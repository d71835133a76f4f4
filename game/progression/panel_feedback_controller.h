#pragma once
// The upgrade panel explains itself: a grey button says why (the hire button at twelve workers reads
// "MAX" in place of its price; the merge button with no tier of three shows "need 3" under its price,
// and reads "MAX" in place of its price when all twelve are of the top tier, which has none above it).
// Only the interface's look changes here: the buttons' states and actions stay the upgrade manager's.
#include "engine/core/scene.h"

namespace brick {

class GameManager;

class PanelFeedbackController : public engine::Cloneable<PanelFeedbackController> {
public:
    GameManager* manager = nullptr;
    engine::ObjectRef hirePrice;    // the hire button's price label, hidden at the limit
    engine::ObjectRef hireReason;   // a label (Text) in its place
    engine::ObjectRef mergePrice;   // the merge button's price label, hidden when nothing can merge again
    engine::ObjectRef mergeReason;  // a small label under the merge button's price
    engine::ObjectRef mergeMax;     // a label in the merge price's place

    static constexpr int kMaxWorkers = 12;

    void OnFrame() override;
};

}  // namespace brick
