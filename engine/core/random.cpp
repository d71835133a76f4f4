/*
 * Expands one 64-bit seed into four state words and steps them for raw bits, which both Range
 * overloads reduce to an interval.
 */
#include "engine/core/random.h"

namespace engine {

namespace {
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::Seed(uint64_t seed) {
    // Each call advances seed, so the four words differ and the state is never all zero, which
    // Next could not leave.
    for (auto& s : s_) s = SplitMix(seed);
}

uint64_t Random::Next() {
    const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
}

int Random::Range(int lo, int hi) {
    if (hi <= lo) return lo;
    // Rejection sampling keeps every value equally likely.
    const uint64_t span = uint64_t(int64_t(hi) - int64_t(lo));
    // A multiple of span: for 10, UINT64_MAX % 10 is 5, so draws from 18446744073709551610 up are
    // redrawn.
    const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    uint64_t r;
    do r = Next();
    while (r >= limit);
    return int(int64_t(lo) + int64_t(r % span));
}

float Random::Range(float lo, float hi) {
    // 24 random bits over 2^24 steps, so both ends come up.
    const float u = float(Next() >> 40) / float((1u << 24) - 1);
    return lo + (hi - lo) * u;
}

}  // namespace engine
