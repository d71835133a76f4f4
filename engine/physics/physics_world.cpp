#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <tuple>

namespace engine {
namespace {

// Cell coordinates are clamped to 21 bits each so three pack into one 64-bit key; far-off colliders
// share the border cells, which costs candidates but never misses a pair.
constexpr int kCellLimit = (1 << 20) - 1;
// A collider covering more cells than this is kept in a short list checked against everyone instead.
constexpr int64_t kMaxCells = 512;

uint64_t PackCell(int x, int y, int z) {
    auto part = [](int v) { return static_cast<uint64_t>(v + (1 << 20)) & 0x1FFFFFu; };
    return (part(x) << 42) | (part(y) << 21) | part(z);
}

bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void LogBadInput(const char* op, ColliderKey key, const char* what) {
    std::fprintf(stderr, "[physics] %s(%llu): %s\n", op, static_cast<unsigned long long>(key), what);
}

}  // namespace

PhysicsWorld::PhysicsWorld(float cellSize) : cellSize_(cellSize) {
    if (!(std::isfinite(cellSize) && cellSize > 1e-3f)) {
        std::fprintf(stderr, "[physics] cell size %g is unusable, using 1\n", static_cast<double>(cellSize));
        cellSize_ = 1.0f;
    }
}

PhysicsWorld::Collider* PhysicsWorld::Find(ColliderKey key, const char* op) {
    auto it = slotOf_.find(key);
    if (it == slotOf_.end()) {
        LogBadInput(op, key, "unknown collider");
        return nullptr;
    }
    return &colliders_[it->second];
}

void PhysicsWorld::Add(ColliderKey key, const ColliderShape& shape, bool isTrigger, bool isMoving) {
    if (slotOf_.count(key) != 0) {
        LogBadInput("Add", key, "key already present, replacing it");
        Remove(key);
    }
    uint32_t slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        slot = static_cast<uint32_t>(colliders_.size());
        colliders_.emplace_back();
    }
    Collider& c = colliders_[slot];
    c = Collider{};
    c.key = key;
    c.shape = shape;
    if (shape.kind != ShapeKind::Box && shape.kind != ShapeKind::Sphere && shape.kind != ShapeKind::Capsule) {
        LogBadInput("Add", key, "unknown shape kind, using a box");
        c.shape.kind = ShapeKind::Box;
    }
    c.isTrigger = isTrigger;
    c.isMoving = isMoving;
    c.alive = true;
    slotOf_[key] = slot;
    if (isMoving) {
        movingSlots_.push_back(slot);
    }
    UpdateWorldShape(c);
    UpdateStaticBinning(slot);
}

void PhysicsWorld::Remove(ColliderKey key) {
    auto it = slotOf_.find(key);
    if (it == slotOf_.end()) {
        LogBadInput("Remove", key, "unknown collider");
        return;
    }
    uint32_t slot = it->second;
    DropPairsOf(key);
    Unbin(slot);
    Collider& c = colliders_[slot];
    if (c.isMoving) {
        movingSlots_.erase(std::find(movingSlots_.begin(), movingSlots_.end(), slot));
    }
    c.alive = false;
    slotOf_.erase(it);
    freeSlots_.push_back(slot);
}

void PhysicsWorld::SetTrigger(ColliderKey key, bool isTrigger) {
    Collider* c = Find(key, "SetTrigger");
    if (c == nullptr || c->isTrigger == isTrigger) {
        return;
    }
    c->isTrigger = isTrigger;
    UpdateStaticBinning(slotOf_[key]);
}

void PhysicsWorld::SetEnabled(ColliderKey key, bool enabled) {
    Collider* c = Find(key, "SetEnabled");
    if (c == nullptr || c->enabled == enabled) {
        return;
    }
    // Disabled means absent: its pairs end without a leave, so enabling again inside enters anew.
    if (!enabled) {
        DropPairsOf(key);
    }
    c->enabled = enabled;
    UpdateStaticBinning(slotOf_[key]);
}

void PhysicsWorld::SetPose(ColliderKey key, glm::vec3 worldPos, glm::quat worldRot, glm::vec3 worldScale) {
    Collider* c = Find(key, "SetPose");
    if (c == nullptr) {
        return;
    }
    glm::vec4 q{worldRot.x, worldRot.y, worldRot.z, worldRot.w};
    if (!Finite(worldPos) || !Finite(worldScale) || !std::isfinite(glm::dot(q, q))) {
        LogBadInput("SetPose", key, "non-finite pose ignored");
        return;
    }
    c->pos = worldPos;
    c->rot = worldRot;
    c->scale = worldScale;
    UpdateWorldShape(*c);
    // Moving colliders are binned afresh each Step; a static one moves rarely and is re-binned now.
    if (!c->isMoving) {
        UpdateStaticBinning(slotOf_[key]);
    }
}

void PhysicsWorld::UpdateWorldShape(Collider& c) {
    c.world = MakeWorldShape(c.shape, c.pos, c.rot, c.scale);
    c.aabb = ComputeAabb(c.world);
}

PhysicsWorld::CellRange PhysicsWorld::CellsOf(const Aabb& box) const {
    auto cell = [this](float v) {
        float f = std::floor(v / cellSize_);
        return static_cast<int>(std::clamp(f, static_cast<float>(-kCellLimit), static_cast<float>(kCellLimit)));
    };
    CellRange r;
    r.min = {cell(box.min.x), cell(box.min.y), cell(box.min.z)};
    r.max = {cell(box.max.x), cell(box.max.y), cell(box.max.z)};
    return r;
}

bool PhysicsWorld::IsOversized(const CellRange& r) {
    int64_t n = int64_t{r.max.x - r.min.x + 1} * (r.max.y - r.min.y + 1) * (r.max.z - r.min.z + 1);
    return n > kMaxCells;
}

void PhysicsWorld::UpdateStaticBinning(uint32_t slot) {
    Unbin(slot);
    Collider& c = colliders_[slot];
    if (!c.alive || !c.enabled || c.isMoving || !c.isTrigger) {
        return;
    }
    c.inStaticGrid = true;
    c.staticCells = CellsOf(c.aabb);
    c.staticOversized = IsOversized(c.staticCells);
    if (c.staticOversized) {
        staticOversized_.push_back(slot);
        return;
    }
    const CellRange& r = c.staticCells;
    for (int x = r.min.x; x <= r.max.x; ++x) {
        for (int y = r.min.y; y <= r.max.y; ++y) {
            for (int z = r.min.z; z <= r.max.z; ++z) {
                staticGrid_[PackCell(x, y, z)].push_back(slot);
            }
        }
    }
}

void PhysicsWorld::Unbin(uint32_t slot) {
    Collider& c = colliders_[slot];
    if (!c.inStaticGrid) {
        return;
    }
    c.inStaticGrid = false;
    if (c.staticOversized) {
        staticOversized_.erase(std::find(staticOversized_.begin(), staticOversized_.end(), slot));
        return;
    }
    const CellRange& r = c.staticCells;
    for (int x = r.min.x; x <= r.max.x; ++x) {
        for (int y = r.min.y; y <= r.max.y; ++y) {
            for (int z = r.min.z; z <= r.max.z; ++z) {
                auto it = staticGrid_.find(PackCell(x, y, z));
                assert(it != staticGrid_.end());
                std::vector<uint32_t>& cell = it->second;
                auto pos = std::find(cell.begin(), cell.end(), slot);
                assert(pos != cell.end());
                *pos = cell.back();
                cell.pop_back();
                if (cell.empty()) {
                    staticGrid_.erase(it);
                }
            }
        }
    }
}

void PhysicsWorld::DropPairsOf(ColliderKey key) {
    pairs_.erase(std::remove_if(pairs_.begin(), pairs_.end(),
                                [key](const Pair& p) { return p.lo == key || p.hi == key; }),
                 pairs_.end());
}

// Broadphase: every slot pair whose flags allow pairing and whose boxes overlap, each exactly once.
// 1. Each enabled moving collider looks up static triggers in its cells (and the oversized static list);
//    a stamp per static slot skips the ones already met in another cell.
// 2. Moving colliders are binned by cell; a cell pairs its triggers with everyone in it, and a pair
//    sharing several cells counts only in the lowest shared one.
// 3. Oversized moving colliders skip the grid and meet every static trigger and every moving collider.
void PhysicsWorld::CollectCandidates() {
    movingCells_.clear();
    movingOversized_.clear();
    candidates_.clear();
    movingRange_.resize(colliders_.size());
    seenStamp_.resize(colliders_.size(), 0);
    auto push = [this](uint32_t s, uint32_t t) {
        const Collider& x = colliders_[s];
        const Collider& y = colliders_[t];
        if (((x.isTrigger && y.isMoving) || (y.isTrigger && x.isMoving)) && AabbsOverlap(x.aabb, y.aabb)) {
            candidates_.emplace_back(s, t);
        }
    };

    for (uint32_t slot : movingSlots_) {
        const Collider& c = colliders_[slot];
        if (!c.enabled) {
            continue;
        }
        CellRange r = CellsOf(c.aabb);
        movingRange_[slot] = r;
        if (IsOversized(r)) {
            movingOversized_.push_back(slot);
            for (uint32_t s = 0; s < colliders_.size(); ++s) {
                if (colliders_[s].inStaticGrid) {
                    push(slot, s);
                }
            }
            continue;
        }
        if (++stamp_ == 0) {
            std::fill(seenStamp_.begin(), seenStamp_.end(), 0u);
            stamp_ = 1;
        }
        for (int x = r.min.x; x <= r.max.x; ++x) {
            for (int y = r.min.y; y <= r.max.y; ++y) {
                for (int z = r.min.z; z <= r.max.z; ++z) {
                    uint64_t cellKey = PackCell(x, y, z);
                    movingCells_.emplace_back(cellKey, slot);
                    auto it = staticGrid_.find(cellKey);
                    if (it == staticGrid_.end()) {
                        continue;
                    }
                    for (uint32_t s : it->second) {
                        if (seenStamp_[s] != stamp_) {
                            seenStamp_[s] = stamp_;
                            push(slot, s);
                        }
                    }
                }
            }
        }
        for (uint32_t s : staticOversized_) {
            push(slot, s);
        }
    }

    std::sort(movingCells_.begin(), movingCells_.end());
    for (size_t begin = 0; begin < movingCells_.size();) {
        uint64_t cellKey = movingCells_[begin].first;
        size_t end = begin + 1;
        while (end < movingCells_.size() && movingCells_[end].first == cellKey) {
            ++end;
        }
        // All here move, so a pair needs a trigger; two triggers pair once, from the earlier entry.
        for (size_t i = begin; i < end; ++i) {
            uint32_t s = movingCells_[i].second;
            if (!colliders_[s].isTrigger) {
                continue;
            }
            for (size_t j = begin; j < end; ++j) {
                uint32_t t = movingCells_[j].second;
                if (j == i || (colliders_[t].isTrigger && j < i)) {
                    continue;
                }
                glm::ivec3 lowest = glm::max(movingRange_[s].min, movingRange_[t].min);
                if (PackCell(lowest.x, lowest.y, lowest.z) == cellKey) {
                    push(s, t);
                }
            }
        }
        begin = end;
    }
    for (uint32_t o : movingOversized_) {
        for (uint32_t m : movingSlots_) {
            // Two oversized colliders meet once, from the smaller slot.
            if (m != o && colliders_[m].enabled && !(m < o && IsOversized(movingRange_[m]))) {
                push(o, m);
            }
        }
    }
}

void PhysicsWorld::Step(std::vector<TriggerEvent>& out) {
    // 1. Candidate pairs from the grid, each once.
    CollectCandidates();

    // 2. Narrow phase; the trigger side is `a`, the smaller key when both sides could be.
    nextPairs_.clear();
    for (auto [s, t] : candidates_) {
        const Collider& x = colliders_[s];
        const Collider& y = colliders_[t];
        if (!ShapesOverlap(x.world, y.world)) {
            continue;
        }
        bool xIsA = x.isTrigger && y.isMoving;
        bool yIsA = y.isTrigger && x.isMoving;
        bool aIsX = xIsA && yIsA ? x.key < y.key : xIsA;
        Pair p;
        p.lo = std::min(x.key, y.key);
        p.hi = std::max(x.key, y.key);
        p.a = aIsX ? x.key : y.key;
        p.b = aIsX ? y.key : x.key;
        nextPairs_.push_back(p);
    }
    auto byKeys = [](const Pair& l, const Pair& r) { return std::tie(l.lo, l.hi) < std::tie(r.lo, r.hi); };
    std::sort(nextPairs_.begin(), nextPairs_.end(), byKeys);

    // 3. Merge with the last overlaps: pairs only in the old set leave, only in the new set enter.
    //    A lasting pair keeps the orientation it entered with.
    std::vector<TriggerEvent> leaves;
    std::vector<TriggerEvent> enters;
    size_t i = 0;
    size_t j = 0;
    while (i < pairs_.size() || j < nextPairs_.size()) {
        if (j == nextPairs_.size() || (i < pairs_.size() && byKeys(pairs_[i], nextPairs_[j]))) {
            leaves.push_back({false, pairs_[i].a, pairs_[i].b});
            ++i;
        } else if (i == pairs_.size() || byKeys(nextPairs_[j], pairs_[i])) {
            enters.push_back({true, nextPairs_[j].a, nextPairs_[j].b});
            ++j;
        } else {
            nextPairs_[j].a = pairs_[i].a;
            nextPairs_[j].b = pairs_[i].b;
            ++i;
            ++j;
        }
    }
    std::swap(pairs_, nextPairs_);

    // 4. Leaves first, then enters, each by (a, b).
    auto byAB = [](const TriggerEvent& l, const TriggerEvent& r) { return std::tie(l.a, l.b) < std::tie(r.a, r.b); };
    std::sort(leaves.begin(), leaves.end(), byAB);
    std::sort(enters.begin(), enters.end(), byAB);
    out.insert(out.end(), leaves.begin(), leaves.end());
    out.insert(out.end(), enters.begin(), enters.end());
}

}  // namespace engine
