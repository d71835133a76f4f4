/*
 * Stateless lookups from a level or stage number to its stage, brick total, picture name and bill
 * value.
 */
#include "game/state/building_stage.h"

namespace brick {

std::optional<int> StageOfLevel(int32_t s) {
    if (s <= 5) {
        // Level 5 leaves 0 and gives stage 5; level -3 leaves -3 and gives nothing.
        const int r = s % 5;  // truncating: takes the sign of s
        if (r < 0) return std::nullopt;
        return r == 0 ? 5 : r;
    }
    // Level 6 gives 3, 7 gives 4, 8 gives 5, 9 gives 3 again.
    switch (s % 3) {
        case 0: return 3;
        case 1: return 4;
        default: return 5;
    }
}

int StageBrickTotal(int stage) {
    static constexpr int kTotals[] = {405, 825, 1632, 4093, 5672};
    return stage >= 1 && stage <= 5 ? kTotals[stage - 1] : 0;
}

std::string StagePictureName(int stage) { return "Katman " + std::to_string(stage); }

std::optional<float> MoneyPerBill(int32_t s) {
    switch (s % 5) {
        case 1: return 71.0f;
        case 2: return 142.0f;
        case 3: return 285.0f;
        case 4: return 428.0f;
        case 0: return 714.0f;
        default: return std::nullopt;
    }
}

}  // namespace brick
