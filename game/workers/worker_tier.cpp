/*
 * Maps a parent's tag to a tier and a tier to its row in one constant table. Both steps convert by
 * position, so the rows must stay in the enum's order.
 */
#include "game/workers/worker_tier.h"

#include <cassert>

namespace brick {

namespace {

constexpr glm::vec3 kRestLow{0.0f, 0.518f, 0.641f};
constexpr glm::vec3 kRestHigh{0.0f, 1.31f, 0.56f};

// In the order of the tiers; pace in seconds (fast / normal).
const WorkerTierInfo kTiers[] = {
    {"WorkerParent", 1, 0, false, 0.1f, 0.2f, 0.15f, 0.3f, kRestLow},
    {"Worker2Parent", 3, 3, false, 0.1f, 0.2f, 0.45f, 0.9f, kRestHigh},
    {"Worker25Parent", 9, 9, true, 0.05f, 0.1f, 0.65f, 1.3f, kRestHigh},
    {"Worker3Parent", 18, 18, true, 0.025f, 0.05f, 0.65f, 1.3f, kRestHigh},
    {"Worker4Parent", 27, 27, true, 0.02f, 0.04f, 0.75f, 1.5f, kRestHigh},
};

}  // namespace

WorkerTier TierOfTag(const std::string& tag) {
    // None is 0, so row i is tier i + 1: "Worker25Parent" at row 2 gives 3, Worker25. The bound
    // must grow with the table.
    for (int i = 0; i < 5; ++i)
        if (tag == kTiers[i].parentTag) return WorkerTier(i + 1);
    return WorkerTier::None;
}

WorkerTier TierOf(const engine::GameObject& worker) {
    const engine::GameObject* parent = worker.Parent();
    return parent ? TierOfTag(parent->Tag()) : WorkerTier::None;
}

const WorkerTierInfo& TierInfo(WorkerTier tier) {
    assert(tier != WorkerTier::None);
    // With asserts compiled out, None gets the first row instead of index -1.
    return kTiers[tier == WorkerTier::None ? 0 : int(tier) - 1];
}

}  // namespace brick
