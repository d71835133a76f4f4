#include "engine/physics/physics_world.h"

#include <algorithm>
#include <bit>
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

size_t PhysicsWorld::CellTable::Probe(uint64_t cell) const {
    // Fibonacci hashing: the top bits of the product spread neighbouring cells over the table.
    const size_t mask = keys_.size() - 1;
    size_t i = static_cast<size_t>((cell * 0x9E3779B97F4A7C15ull) >> shift_);
    while (keys_[i] != cell && keys_[i] != kEmpty) {
        i = (i + 1) & mask;
    }
    return i;
}

std::vector<uint32_t>* PhysicsWorld::CellTable::Find(uint64_t cell) {
    if (keys_.empty()) {
        return nullptr;
    }
    size_t i = Probe(cell);
    return keys_[i] == cell ? &lists_[listOf_[i]] : nullptr;
}

std::vector<uint32_t>& PhysicsWorld::CellTable::Get(uint64_t cell) {
    if (2 * (lists_.size() + 1) > keys_.size()) {
        Grow();
    }
    size_t i = Probe(cell);
    if (keys_[i] != cell) {
        keys_[i] = cell;
        listOf_[i] = static_cast<uint32_t>(lists_.size());
        lists_.emplace_back();
    }
    return lists_[listOf_[i]];
}

void PhysicsWorld::CellTable::Grow() {
    // At most half full, so probes stay short; the lists stay where they are, only positions move.
    std::vector<uint64_t> oldKeys = std::move(keys_);
    std::vector<uint32_t> oldList = std::move(listOf_);
    const size_t size = std::max<size_t>(64, oldKeys.size() * 2);
    keys_.assign(size, kEmpty);
    listOf_.assign(size, 0);
    shift_ = 64 - std::countr_zero(size);
    for (size_t j = 0; j < oldKeys.size(); ++j) {
        if (oldKeys[j] != kEmpty) {
            size_t i = Probe(oldKeys[j]);
            keys_[i] = oldKeys[j];
            listOf_[i] = oldList[j];
        }
    }
}

size_t PhysicsWorld::SlotTable::Home(ColliderKey key) const {
    // Fold the halves first: scene keys carry the slot index in the high word.
    return static_cast<size_t>(((key ^ (key >> 29)) * 0x9E3779B97F4A7C15ull) >> shift_);
}

uint32_t PhysicsWorld::SlotTable::Find(ColliderKey key, const std::vector<Collider>& colliders) const {
    if (places_.empty()) {
        return kNoSlot;
    }
    const size_t mask = places_.size() - 1;
    for (size_t i = Home(key);; i = (i + 1) & mask) {
        const uint32_t p = places_[i];
        if (p == 0) {
            return kNoSlot;
        }
        if (colliders[p - 1].key == key) {
            return p - 1;
        }
    }
}

void PhysicsWorld::SlotTable::Insert(ColliderKey key, uint32_t slot, const std::vector<Collider>& colliders) {
    if (2 * (size_ + 1) > places_.size()) {
        Grow(colliders);
    }
    const size_t mask = places_.size() - 1;
    size_t i = Home(key);
    while (places_[i] != 0) {
        i = (i + 1) & mask;
    }
    places_[i] = slot + 1;
    ++size_;
}

void PhysicsWorld::SlotTable::Erase(ColliderKey key, const std::vector<Collider>& colliders) {
    if (places_.empty()) {
        return;
    }
    const size_t mask = places_.size() - 1;
    size_t i = Home(key);
    while (places_[i] != 0 && colliders[places_[i] - 1].key != key) {
        i = (i + 1) & mask;
    }
    if (places_[i] == 0) {
        return;
    }
    --size_;
    // Backward shift: later entries of the run move up into the hole unless their home lies after it,
    // so every lookup still finds its key before the first empty place.
    for (size_t j = (i + 1) & mask; places_[j] != 0; j = (j + 1) & mask) {
        const size_t home = Home(colliders[places_[j] - 1].key);
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (!stays) {
            places_[i] = places_[j];
            i = j;
        }
    }
    places_[i] = 0;
}

void PhysicsWorld::SlotTable::Grow(const std::vector<Collider>& colliders) {
    std::vector<uint32_t> old = std::move(places_);
    const size_t size = std::max<size_t>(64, old.size() * 2);
    places_.assign(size, 0);
    shift_ = 64 - std::countr_zero(size);
    const size_t mask = size - 1;
    for (uint32_t p : old) {
        if (p != 0) {
            size_t i = Home(colliders[p - 1].key);
            while (places_[i] != 0) {
                i = (i + 1) & mask;
            }
            places_[i] = p;
        }
    }
}

PhysicsWorld::PhysicsWorld(float cellSize) : cellSize_(cellSize) {
    if (!(std::isfinite(cellSize) && cellSize > 1e-3f)) {
        std::fprintf(stderr, "[physics] cell size %g is unusable, using 1\n", static_cast<double>(cellSize));
        cellSize_ = 1.0f;
    }
}

PhysicsWorld::Collider* PhysicsWorld::Find(ColliderKey key, const char* op) {
    const uint32_t slot = slotOf_.Find(key, colliders_);
    if (slot == kNoSlot) {
        LogBadInput(op, key, "unknown collider");
        return nullptr;
    }
    return &colliders_[slot];
}

void PhysicsWorld::Add(ColliderKey key, const ColliderShape& shape, bool isTrigger, bool isMoving) {
    const uint32_t slot = AddSlot(key, shape, isTrigger, isMoving);
    UpdateWorldShape(colliders_[slot]);
    UpdateStaticBinning(slot);
}

void PhysicsWorld::Add(ColliderKey key, const ColliderShape& shape, bool isTrigger, bool isMoving, glm::vec3 worldPos,
                       glm::quat worldRot, glm::vec3 worldScale) {
    const uint32_t slot = AddSlot(key, shape, isTrigger, isMoving);
    Collider& c = colliders_[slot];
    glm::vec4 q{worldRot.x, worldRot.y, worldRot.z, worldRot.w};
    if (Finite(worldPos) && Finite(worldScale) && std::isfinite(glm::dot(q, q))) {
        c.pos = worldPos;
        c.rot = worldRot;
        c.scale = worldScale;
    } else {
        LogBadInput("Add", key, "non-finite pose ignored");
    }
    UpdateWorldShape(c);
    UpdateStaticBinning(slot);
}

uint32_t PhysicsWorld::AddSlot(ColliderKey key, const ColliderShape& shape, bool isTrigger, bool isMoving) {
    if (slotOf_.Find(key, colliders_) != kNoSlot) {
        LogBadInput("Add", key, "key already present, replacing it");
        Remove(key);
    }
    uint32_t slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
        colliders_[slot] = Collider{};
    } else {
        slot = static_cast<uint32_t>(colliders_.size());
        colliders_.emplace_back();
    }
    Collider& c = colliders_[slot];
    c.key = key;
    c.shape = shape;
    if (shape.kind != ShapeKind::Box && shape.kind != ShapeKind::Sphere && shape.kind != ShapeKind::Capsule) {
        LogBadInput("Add", key, "unknown shape kind, using a box");
        c.shape.kind = ShapeKind::Box;
    }
    c.isTrigger = isTrigger;
    c.isMoving = isMoving;
    c.alive = true;
    slotOf_.Insert(key, slot, colliders_);
    if (isMoving) {
        movingSlots_.push_back(slot);
    }
    return slot;
}

void PhysicsWorld::Remove(ColliderKey key) {
    const uint32_t slot = slotOf_.Find(key, colliders_);
    if (slot == kNoSlot) {
        LogBadInput("Remove", key, "unknown collider");
        return;
    }
    DropPairsOf(key);
    Unbin(slot);
    Collider& c = colliders_[slot];
    if (c.isMoving) {
        movingSlots_.erase(std::find(movingSlots_.begin(), movingSlots_.end(), slot));
    }
    slotOf_.Erase(key, colliders_);
    c.alive = false;
    freeSlots_.push_back(slot);
}

void PhysicsWorld::SetTrigger(ColliderKey key, bool isTrigger) {
    Collider* c = Find(key, "SetTrigger");
    if (c == nullptr || c->isTrigger == isTrigger) {
        return;
    }
    c->isTrigger = isTrigger;
    UpdateStaticBinning(static_cast<uint32_t>(c - colliders_.data()));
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
    UpdateStaticBinning(static_cast<uint32_t>(c - colliders_.data()));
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
    // A collider at rest (a worker laying, the bricks it holds) keeps its world shape.
    if (c->pos == worldPos && c->rot == worldRot && c->scale == worldScale) {
        return;
    }
    c->pos = worldPos;
    c->rot = worldRot;
    c->scale = worldScale;
    UpdateWorldShape(*c);
    // Moving colliders are binned afresh each Step; a static one moves rarely and is re-binned now.
    if (!c->isMoving) {
        UpdateStaticBinning(static_cast<uint32_t>(c - colliders_.data()));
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
    c.staticIndex = static_cast<uint32_t>(staticTriggers_.size());
    staticTriggers_.push_back(slot);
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
                staticGrid_.Get(PackCell(x, y, z)).push_back(slot);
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
    // Swap-remove: the list's order is of no account (candidates are sorted by key later).
    const uint32_t last = staticTriggers_.back();
    staticTriggers_[c.staticIndex] = last;
    colliders_[last].staticIndex = c.staticIndex;
    staticTriggers_.pop_back();
    if (c.staticOversized) {
        staticOversized_.erase(std::find(staticOversized_.begin(), staticOversized_.end(), slot));
        return;
    }
    const CellRange& r = c.staticCells;
    for (int x = r.min.x; x <= r.max.x; ++x) {
        for (int y = r.min.y; y <= r.max.y; ++y) {
            for (int z = r.min.z; z <= r.max.z; ++z) {
                std::vector<uint32_t>* cell = staticGrid_.Find(PackCell(x, y, z));
                assert(cell != nullptr);
                auto pos = std::find(cell->begin(), cell->end(), slot);
                assert(pos != cell->end());
                *pos = cell->back();
                cell->pop_back();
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
// 1. Each enabled moving collider gets its cells; the moving triggers' cells go into a sorted list (few
//    things move as triggers, so the list stays short however many bricks are carried).
// 2. Each moving collider looks up the static triggers and the moving triggers in its cells (and the
//    oversized static list); a stamp per slot skips the ones already met in another cell. Two moving
//    triggers would meet from both sides: the pair counts from the larger slot only. While there are
//    only a few triggers of a kind, the mover tests each of them instead: overlapping boxes always share
//    a cell, so both ways find the same pairs.
// 3. Oversized moving colliders skip the grid and meet every static trigger and every moving collider.
void PhysicsWorld::CollectCandidates() {
    movingCells_.clear();
    movingOversized_.clear();
    movingTriggers_.clear();
    candidates_.clear();
    seenStamp_.resize(colliders_.size(), 0);
    auto push = [this](uint32_t s, uint32_t t) {
        const Collider& x = colliders_[s];
        const Collider& y = colliders_[t];
        if (((x.isTrigger && y.isMoving) || (y.isTrigger && x.isMoving)) && AabbsOverlap(x.aabb, y.aabb)) {
            candidates_.emplace_back(s, t);
        }
    };

    // A box under six cells a side cannot cover more than kMaxCells: no need to count its cells.
    const float smallExtent = 6.0f * cellSize_;
    auto oversized = [&](const Aabb& b) {
        const glm::vec3 e = b.max - b.min;
        if (e.x < smallExtent && e.y < smallExtent && e.z < smallExtent) {
            return false;
        }
        return IsOversized(CellsOf(b));
    };
    movingBig_.resize(colliders_.size(), 0);
    for (uint32_t slot : movingSlots_) {
        const Collider& c = colliders_[slot];
        if (!c.enabled) {
            continue;
        }
        const bool big = oversized(c.aabb);
        movingBig_[slot] = big;
        if (big) {
            movingOversized_.push_back(slot);
            for (uint32_t s : staticTriggers_) {
                push(slot, s);
            }
            continue;
        }
        if (c.isTrigger) {
            movingTriggers_.push_back(slot);
        }
    }
    const bool fewStatic = staticTriggers_.size() <= kFewTriggers;
    const bool fewMoving = movingTriggers_.size() <= kFewTriggers;
    if (!fewMoving) {
        for (uint32_t slot : movingTriggers_) {
            const CellRange r = CellsOf(colliders_[slot].aabb);
            for (int x = r.min.x; x <= r.max.x; ++x) {
                for (int y = r.min.y; y <= r.max.y; ++y) {
                    for (int z = r.min.z; z <= r.max.z; ++z) {
                        movingCells_.emplace_back(PackCell(x, y, z), slot);
                    }
                }
            }
        }
        std::sort(movingCells_.begin(), movingCells_.end());
    }

    for (uint32_t slot : movingSlots_) {
        const Collider& c = colliders_[slot];
        if (!c.enabled || movingBig_[slot]) {
            continue;
        }
        // A mover against a trigger always meets the pairing rules: only the boxes are left to test.
        if (fewStatic) {
            for (uint32_t s : staticTriggers_) {
                if (AabbsOverlap(c.aabb, colliders_[s].aabb)) {
                    candidates_.emplace_back(slot, s);
                }
            }
        }
        if (fewMoving) {
            for (uint32_t t : movingTriggers_) {
                if (t != slot && (!c.isTrigger || t < slot) && AabbsOverlap(colliders_[t].aabb, c.aabb)) {
                    candidates_.emplace_back(t, slot);
                }
            }
        }
        if (fewStatic && fewMoving) {
            continue;
        }
        const CellRange r = CellsOf(c.aabb);
        if (++stamp_ == 0) {
            std::fill(seenStamp_.begin(), seenStamp_.end(), 0u);
            stamp_ = 1;
        }
        for (int x = r.min.x; x <= r.max.x; ++x) {
            for (int y = r.min.y; y <= r.max.y; ++y) {
                for (int z = r.min.z; z <= r.max.z; ++z) {
                    uint64_t cellKey = PackCell(x, y, z);
                    if (!fewStatic) {
                        if (const std::vector<uint32_t>* cell = staticGrid_.Find(cellKey)) {
                            for (uint32_t s : *cell) {
                                if (seenStamp_[s] != stamp_) {
                                    seenStamp_[s] = stamp_;
                                    push(slot, s);
                                }
                            }
                        }
                    }
                    if (movingCells_.empty()) {
                        continue;
                    }
                    auto m = std::lower_bound(movingCells_.begin(), movingCells_.end(),
                                              std::pair<uint64_t, uint32_t>{cellKey, 0u});
                    for (; m != movingCells_.end() && m->first == cellKey; ++m) {
                        uint32_t t = m->second;
                        if (t == slot || seenStamp_[t] == stamp_) {
                            continue;
                        }
                        seenStamp_[t] = stamp_;
                        if (!c.isTrigger || t < slot) {
                            push(t, slot);
                        }
                    }
                }
            }
        }
        if (!fewStatic) {
            for (uint32_t s : staticOversized_) {
                push(slot, s);
            }
        }
    }

    for (uint32_t o : movingOversized_) {
        for (uint32_t m : movingSlots_) {
            // Two oversized colliders meet once, from the smaller slot.
            if (m != o && colliders_[m].enabled && !(m < o && movingBig_[m])) {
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
    std::vector<TriggerEvent>& leaves = leaves_;
    std::vector<TriggerEvent>& enters = enters_;
    leaves.clear();
    enters.clear();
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
