#pragma once
// The upgrade panel explains itself: a grey button says why (the hire button at twelve workers reads
// "MAX" in place of its price; the merge button with no tier of three shows "need 3" under its price,
// and reads "MAX" in place of its price when all twelve are of the top tier, which has none above it).
// "need 3" shows which three, by three dots in the colour of the tier closest to three, and while a
// sale has the buttons off a ribbon over them says they come back after it. The goal is on the progress
// bar (the level, and the bricks laid of the building's total), and the income button's small line says
// what a brick earns now.
// Only the interface's look changes here: the buttons' states and actions stay the upgrade manager's.
#include <array>
#include <cstdint>

#include <glm/glm.hpp>

#include "engine/core/scene.h"
#include "engine/ui/ui.h"

namespace brick {

class GameManager;
struct GameData;

class PanelFeedbackController : public engine::Cloneable<PanelFeedbackController> {
public:
    GameManager* manager = nullptr;
    engine::ObjectRef hirePrice;    // the hire button's price label, hidden at the limit
    engine::ObjectRef hireReason;   // a label (Text) in its place
    engine::ObjectRef mergePrice;   // the merge button's price label, hidden when nothing can merge again
    engine::ObjectRef mergeReason;  // a small label under the merge button's price
    engine::ObjectRef mergeMax;     // a label in the merge price's place
    std::array<engine::ObjectRef, 3> mergeDots;  // beside "need 3" (each with an Image)
    std::array<glm::vec4, 5> tierColors{};       // each tier's overall colour, lowest first
    glm::vec4 emptyDot{0.1f, 0.1f, 0.18f, 0.3f};
    engine::ObjectRef saleNote;     // over the buttons while a sale has them off
    engine::Ref<engine::Text> progressLevel, progressCount;  // on the progress bar
    engine::ObjectRef incomeLine;   // under the income price (with a Text)

    // The tier "need 3" is about (1 to 3): the one a hire or a merge brings closest to three.
    static int NeedTier(const GameData& d);

    static constexpr int kMaxWorkers = 12;

    void OnFrame() override;

private:
    int32_t shownLevel_ = INT32_MIN, shownBricks_ = INT32_MIN;
    float shownIncome_ = -1.0f;
};

}  // namespace brick
