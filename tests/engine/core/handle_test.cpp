// Handle hashing on both sizes of size_t: the 64-bit form is the key itself, and the 32-bit form (wasm32,
// 32-bit phones) still spreads objects that share a generation over a table's buckets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/handle.h"

namespace {

TEST(Handles, HashTheWholeKeyOnEitherSizeOfSizeT) {
    const engine::ObjectId id{7, 3};
    EXPECT_EQ(engine::HashKey<uint64_t>(id.Key()), id.Key());
    EXPECT_EQ(std::hash<engine::ObjectId>()(id), engine::HashKey(id.Key()));
    EXPECT_EQ(std::hash<engine::ComponentId>()(engine::ComponentId{7, 3}), engine::HashKey(id.Key()));
    // 4096 live objects in a table of 1024 buckets: the scene's usual shape (most slots on their first
    // generation) and one after much churn. Cutting the key to 32 bits would put a generation in one bucket.
    for (const uint32_t generations : {1u, 5u}) {
        SCOPED_TRACE(generations);
        std::vector<int> buckets(1024, 0);
        for (uint32_t i = 0; i < 4096; ++i) {
            const engine::ObjectId o{i, 1 + i % generations};
            ++buckets[engine::HashKey<uint32_t>(o.Key()) % buckets.size()];
        }
        EXPECT_LE(*std::max_element(buckets.begin(), buckets.end()), 12);
    }
}

}  // namespace
