#pragma once
// The building stage of a level. Levels 1 to 5 build stages 1 to 5; from level 6 on stages 3, 4 and 5
// repeat. The stage is never stored: everyone derives it from sellIndex with this one rule.
#include <cstdint>
#include <optional>
#include <string>

namespace brick {

// Stage 1..5, or nothing for a level with a negative remainder.
std::optional<int> StageOfLevel(int32_t sellIndex);
int StageBrickTotal(int stage);            // 405, 825, 1632, 4093, 5672
std::string StagePictureName(int stage);   // "Katman 1" ... "Katman 5"
// Money of one of a sale's seven bills, by the level's remainder by 5; nothing when negative.
std::optional<float> MoneyPerBill(int32_t sellIndex);

}  // namespace brick
