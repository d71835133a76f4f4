#pragma once
// The persistent game-state record. One live instance, authored in content/, overwritten by the save file.
#include <cstdint>

namespace brick {

struct GameData {
    float totalMoney = 0;
    float workerMoney = 0;
    float workerLevel = 0;
    float mergeMoney = 0;
    float mergeLevel = 0;
    float income = 0;
    float incomeMoney = 0;
    float incomeLevel = 0;
    float worker = 0;
    float worker2 = 0;
    float worker25 = 0;
    float worker3 = 0;
    float worker4 = 0;
    int32_t brickPointIndex = 0;
    int32_t sellIndex = 0;
    int32_t tapIndex = 0;
};

}  // namespace brick
