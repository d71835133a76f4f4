#pragma once
// The one seeded random source of a run. Own distributions (not <random>'s), so a seed gives the same
// numbers with every standard library.
#include <cstdint>

namespace engine {

class Random {
public:
    explicit Random(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed);
    uint64_t Next();                  // 64 random bits (xoshiro256**)
    int Range(int lo, int hiExclusive);  // [lo, hi); lo when the range is empty
    float Range(float lo, float hi);     // [lo, hi], both ends reachable

private:
    uint64_t s_[4];
};

}  // namespace engine
