#pragma once
// The persistent game-state record. One live instance, authored in content/, overwritten by the save file.
#include <cstdint>
#include <limits>

namespace brick {

struct GameData {
    // The money is kept to a double, and every sum that feeds it: a float's 24 bits would drop a crew's
    // earnings once the money is large (at 10^9 a brick of 5.0 adds nothing). The save writes it as a
    // decimal number that a reader of floats reads as the nearest float.
    double totalMoney = 0;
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

// One more on a counter of the record (`tapIndex`, `sellIndex`). It stops at the largest 32-bit value
// instead of wrapping to the most negative one, where a tap count would show the first-use hint again and
// a level would choose no building.
inline void CountUp(int32_t& counter) {
    if (counter < std::numeric_limits<int32_t>::max()) ++counter;
}

}  // namespace brick
