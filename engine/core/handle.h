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

}  // namespace engine

template <>
struct std::hash<engine::ObjectId> {
    size_t operator()(engine::ObjectId id) const noexcept { return (size_t(id.index) << 32) ^ id.generation; }
};
template <>
struct std::hash<engine::ComponentId> {
    size_t operator()(engine::ComponentId id) const noexcept { return std::hash<uint64_t>()(id.Key()); }
};
