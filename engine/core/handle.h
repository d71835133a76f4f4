#pragma once
// Generation-checked handles. A slot index plus the generation the slot had when the handle was made:
// once the thing is destroyed the slot's generation moves on and every old handle reads as gone.
#include <cstdint>
#include <functional>

namespace engine {

struct ObjectId {
    uint32_t index = 0;
    uint32_t generation = 0;  // 0 is never a live generation, so a default handle is null
    bool IsNull() const { return generation == 0; }
    uint64_t Key() const { return (uint64_t(index) << 32) | generation; }
    friend bool operator==(ObjectId, ObjectId) = default;
};

struct ComponentId {
    uint32_t index = 0;
    uint32_t generation = 0;
    bool IsNull() const { return generation == 0; }
    uint64_t Key() const { return (uint64_t(index) << 32) | generation; }
    static ComponentId FromKey(uint64_t k) { return {uint32_t(k >> 32), uint32_t(k)}; }
    friend bool operator==(ComponentId, ComponentId) = default;
};

// A hash of a handle's 64-bit key for a size_t of `Size`. Where size_t is 64 bits it is the key itself.
// Where it is 32 bits (wasm32, 32-bit phones) the key is mixed down, not cut: the low half alone is the
// generation, the same for most objects, and would put them all in one bucket.
template <class Size = size_t>
constexpr Size HashKey(uint64_t key) {
    if constexpr (sizeof(Size) >= sizeof(uint64_t)) {
        return Size(key);
    } else {
        // Fibonacci hashing: the top bits of the product depend on every bit of the key.
        return Size((key * 0x9E3779B97F4A7C15ull) >> (64 - 8 * sizeof(Size)));
    }
}

}  // namespace engine

template <>
struct std::hash<engine::ObjectId> {
    size_t operator()(engine::ObjectId id) const noexcept { return engine::HashKey(id.Key()); }
};
template <>
struct std::hash<engine::ComponentId> {
    size_t operator()(engine::ComponentId id) const noexcept { return engine::HashKey(id.Key()); }
};
