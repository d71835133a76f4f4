#include "engine/physics/physics_world.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "engine/core/log.h"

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
    Log("[physics] {}({}): {}", op, static_cast<unsigned long long>(key), what);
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
        Log("[physics] cell size {} is unusable, using 1", static_cast<double>(cellSize));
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

void PhysicsWorld::Add(ColliderKey key, const ColliderShape& shape, bool isTrigger, bool isMoving, bool listens) {
    const uint32_t slot = AddSlot(key, shape, isTrigger, isMoving, listens);
    UpdateWorldShape(colliders_[slot]);
    UpdateStaticBinning(slot);
}

void PhysicsWorld::Add(ColliderKey key, const ColliderShape& shape, bool isTrigger, bool isMoving, glm::vec3 worldPos,
                       glm::quat worldRot, glm::vec3 worldScale, bool listens) {
    const uint32_t slot = AddSlot(key, shape, isTrigger, isMoving, listens);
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

uint32_t PhysicsWorld::AddSlot(ColliderKey key, const ColliderShape& shape, bool isTrigger, bool isMoving,
                               bool listens) {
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
    c.listens = listens;
    c.alive = true;
    slotOf_.Insert(key, slot, colliders_);
    if (isMoving) {
        movingSlots_.push_back(slot);
        if (listens) {
            listeningMovers_.push_back(slot);
        }
    }
    RefreshActive(c);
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
        if (c.listens) {
            listeningMovers_.erase(std::find(listeningMovers_.begin(), listeningMovers_.end(), slot));
        }
    }
    slotOf_.Erase(key, colliders_);
    c.alive = false;
    RefreshActive(c);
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
    RefreshActive(*c);
    UpdateStaticBinning(static_cast<uint32_t>(c - colliders_.data()));
}

void PhysicsWorld::RefreshActive(const Collider& c) {
    const auto slot = static_cast<uint32_t>(&c - colliders_.data());
    if (slot >= movingActive_.size()) {
        movingActive_.resize(colliders_.size(), 0);
        activeAt_.resize(colliders_.size(), 0);
    }
    const bool active = c.alive && c.isMoving && c.enabled && !c.parked;
    if (active == (movingActive_[slot] != 0)) {
        return;
    }
    movingActive_[slot] = active;
    if (active) {
        activeAt_[slot] = static_cast<uint32_t>(activeSlots_.size());
        activeSlots_.push_back(slot);
    } else {
        // Swap-remove.
        const uint32_t last = activeSlots_.back();
        activeSlots_[activeAt_[slot]] = last;
        activeAt_[last] = activeAt_[slot];
        activeSlots_.pop_back();
    }
}

void PhysicsWorld::SetListening(ColliderKey key, bool listens) {
    Collider* c = Find(key, "SetListening");
    if (c == nullptr || c->listens == listens) {
        return;
    }
    c->listens = listens;
    const uint32_t slot = static_cast<uint32_t>(c - colliders_.data());
    if (c->isMoving) {
        if (listens) {
            listeningMovers_.push_back(slot);
        } else {
            listeningMovers_.erase(std::find(listeningMovers_.begin(), listeningMovers_.end(), slot));
        }
    }
    UpdateStaticBinning(slot);
}

void PhysicsWorld::Park(ColliderKey key) {
    Collider* c = Find(key, "Park");
    if (c != nullptr && c->isMoving && !c->parked) {
        c->parked = true;
        RefreshActive(*c);
    }
}

void PhysicsWorld::SetPose(ColliderKey key, glm::vec3 worldPos, glm::quat worldRot, glm::vec3 worldScale) {
    Collider* c = Find(key, "SetPose");
    if (c == nullptr) {
        return;
    }
    if (c->parked) {
        c->parked = false;
        RefreshActive(*c);
    }
    glm::vec4 q{worldRot.x, worldRot.y, worldRot.z, worldRot.w};
    if (!Finite(worldPos) || !Finite(worldScale) || !std::isfinite(glm::dot(q, q))) {
        LogBadInput("SetPose", key, "non-finite pose ignored");
        return;
    }
    // A collider at rest (an agent standing, the objects it holds) keeps its world shape.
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
    StaticSet& set = staticSets_[c.listens ? 1 : 0];
    c.inStaticGrid = true;
    c.staticListens = c.listens;
    c.staticIndex = static_cast<uint32_t>(set.all.size());
    set.all.push_back(slot);
    c.staticCells = CellsOf(c.aabb);
    c.staticOversized = IsOversized(c.staticCells);
    if (c.staticOversized) {
        set.oversized.push_back(slot);
        return;
    }
    const CellRange& r = c.staticCells;
    for (int x = r.min.x; x <= r.max.x; ++x) {
        for (int y = r.min.y; y <= r.max.y; ++y) {
            for (int z = r.min.z; z <= r.max.z; ++z) {
                set.grid.Get(PackCell(x, y, z)).push_back(slot);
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
    StaticSet& set = staticSets_[c.staticListens ? 1 : 0];
    // Swap-remove: the list's order is of no account (candidates are sorted by key later).
    const uint32_t last = set.all.back();
    set.all[c.staticIndex] = last;
    colliders_[last].staticIndex = c.staticIndex;
    set.all.pop_back();
    if (c.staticOversized) {
        set.oversized.erase(std::find(set.oversized.begin(), set.oversized.end(), slot));
        return;
    }
    const CellRange& r = c.staticCells;
    for (int x = r.min.x; x <= r.max.x; ++x) {
        for (int y = r.min.y; y <= r.max.y; ++y) {
            for (int z = r.min.z; z <= r.max.z; ++z) {
                std::vector<uint32_t>* cell = set.grid.Find(PackCell(x, y, z));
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

void PhysicsWorld::NextStamp() {
    if (++stamp_ == 0) {
        std::fill(seenStamp_.begin(), seenStamp_.end(), 0u);
        stamp_ = 1;
    }
}

// A mover against a trigger always meets the pairing rules; the caller has picked the sets it may pair
// with, so only the boxes are left to test.
void PhysicsWorld::MeetStatic(uint32_t slot, const StaticSet& set, const CellRange& cells) {
    const Aabb& box = colliders_[slot].aabb;
    if (set.all.size() <= kFewTriggers) {
        for (uint32_t s : set.all) {
            if (AabbsOverlap(box, colliders_[s].aabb)) {
                candidates_.emplace_back(slot, s);
            }
        }
        return;
    }
    NextStamp();
    for (int x = cells.min.x; x <= cells.max.x; ++x) {
        for (int y = cells.min.y; y <= cells.max.y; ++y) {
            for (int z = cells.min.z; z <= cells.max.z; ++z) {
                const std::vector<uint32_t>* cell = set.grid.Find(PackCell(x, y, z));
                if (cell == nullptr) {
                    continue;
                }
                for (uint32_t s : *cell) {
                    if (seenStamp_[s] != stamp_) {
                        seenStamp_[s] = stamp_;
                        if (AabbsOverlap(box, colliders_[s].aabb)) {
                            candidates_.emplace_back(slot, s);
                        }
                    }
                }
            }
        }
    }
    for (uint32_t s : set.oversized) {
        if (AabbsOverlap(box, colliders_[s].aabb)) {
            candidates_.emplace_back(slot, s);
        }
    }
}

// Two moving triggers meet from both sides (each may pair with the other exactly when the other may
// pair with it): the pair counts from the larger slot only.
void PhysicsWorld::MeetMovingTriggers(uint32_t slot, int listens, const CellRange& cells) {
    const Collider& c = colliders_[slot];
    auto meet = [&](uint32_t t) {
        if (t != slot && (!c.isTrigger || t < slot) && AabbsOverlap(colliders_[t].aabb, c.aabb)) {
            candidates_.emplace_back(t, slot);
        }
    };
    const std::vector<std::pair<uint64_t, uint32_t>>& cellList = movingCells_[listens];
    if (cellList.empty()) {
        for (uint32_t t : movingTriggers_[listens]) {
            meet(t);
        }
        return;
    }
    NextStamp();
    for (int x = cells.min.x; x <= cells.max.x; ++x) {
        for (int y = cells.min.y; y <= cells.max.y; ++y) {
            for (int z = cells.min.z; z <= cells.max.z; ++z) {
                const uint64_t cellKey = PackCell(x, y, z);
                auto m = std::lower_bound(cellList.begin(), cellList.end(), std::pair<uint64_t, uint32_t>{cellKey, 0u});
                for (; m != cellList.end() && m->first == cellKey; ++m) {
                    if (seenStamp_[m->second] != stamp_) {
                        seenStamp_[m->second] = stamp_;
                        meet(m->second);
                    }
                }
            }
        }
    }
}

// Broadphase: every slot pair whose flags allow pairing and whose boxes overlap, each exactly once.
// 1. The enabled, unparked moving colliders; the oversized ones apart; the others' moving triggers by
//    listens, each kind with a sorted list of its cells once there are many (few things move as
//    triggers, so the lists stay short however many objects are carried).
// 2. Each mover meets the static triggers and the moving triggers it may pair with: a listener every
//    one, a silent mover only the listening ones. While there are only a few triggers of a kind, the
//    mover tests each of them instead of looking up its cells: overlapping boxes always share a cell,
//    so both ways find the same pairs.
// 3. Oversized moving colliders skip the grid and meet every static trigger and every moving collider.
void PhysicsWorld::CollectCandidates() {
    movingOversized_.clear();
    activeMovers_.clear();
    candidates_.clear();
    for (int l = 0; l < 2; ++l) {
        movingTriggers_[l].clear();
        movingCells_[l].clear();
    }
    seenStamp_.resize(colliders_.size(), 0);
    auto push = [this](uint32_t s, uint32_t t) {
        const Collider& x = colliders_[s];
        const Collider& y = colliders_[t];
        if (((x.isTrigger && y.isMoving) || (y.isTrigger && x.isMoving)) && (x.listens || y.listens) &&
            AabbsOverlap(x.aabb, y.aabb)) {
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
    for (uint32_t slot : activeSlots_) {
        const Collider& c = colliders_[slot];
        const bool big = oversized(c.aabb);
        movingBig_[slot] = big;
        if (big) {
            movingOversized_.push_back(slot);
            for (int l = c.listens ? 0 : 1; l < 2; ++l) {
                for (uint32_t s : staticSets_[l].all) {
                    push(slot, s);
                }
            }
            continue;
        }
        activeMovers_.push_back(slot);
        if (c.isTrigger) {
            movingTriggers_[c.listens ? 1 : 0].push_back(slot);
        }
    }
    for (int l = 0; l < 2; ++l) {
        if (movingTriggers_[l].size() <= kFewTriggers) {
            continue;
        }
        for (uint32_t slot : movingTriggers_[l]) {
            const CellRange r = CellsOf(colliders_[slot].aabb);
            for (int x = r.min.x; x <= r.max.x; ++x) {
                for (int y = r.min.y; y <= r.max.y; ++y) {
                    for (int z = r.min.z; z <= r.max.z; ++z) {
                        movingCells_[l].emplace_back(PackCell(x, y, z), slot);
                    }
                }
            }
        }
        std::sort(movingCells_[l].begin(), movingCells_[l].end());
    }

    for (uint32_t slot : activeMovers_) {
        const Collider& c = colliders_[slot];
        // Cells are only needed where a kind is too many to test one by one.
        CellRange cells;
        const int first = c.listens ? 0 : 1;
        bool needCells = false;
        for (int l = first; l < 2; ++l) {
            needCells = needCells || staticSets_[l].all.size() > kFewTriggers || !movingCells_[l].empty();
        }
        if (needCells) {
            cells = CellsOf(c.aabb);
        }
        for (int l = first; l < 2; ++l) {
            if (!staticSets_[l].all.empty()) {
                MeetStatic(slot, staticSets_[l], cells);
            }
            if (!movingTriggers_[l].empty()) {
                MeetMovingTriggers(slot, l, cells);
            }
        }
    }

    for (uint32_t o : movingOversized_) {
        for (uint32_t m : movingSlots_) {
            // Two oversized colliders meet once, from the smaller slot.
            if (m != o && movingActive_[m] && !(m < o && movingBig_[m])) {
                push(o, m);
            }
        }
    }
}

void PhysicsWorld::NearbyListeners(const Aabb& box, bool forTrigger, std::vector<ListenerBox>& out) {
    const StaticSet& set = staticSets_[1];
    auto take = [&](const Collider& c) {
        if (AabbsOverlap(box, c.aabb)) {
            out.push_back({c.aabb, c.isTrigger, c.isMoving});
        }
    };
    const CellRange cells = CellsOf(box);
    if (set.all.size() <= kFewTriggers || IsOversized(cells)) {
        for (uint32_t s : set.all) {
            take(colliders_[s]);
        }
    } else {
        seenStamp_.resize(colliders_.size(), 0);
        NextStamp();
        for (int x = cells.min.x; x <= cells.max.x; ++x) {
            for (int y = cells.min.y; y <= cells.max.y; ++y) {
                for (int z = cells.min.z; z <= cells.max.z; ++z) {
                    if (const std::vector<uint32_t>* cell = set.grid.Find(PackCell(x, y, z))) {
                        for (uint32_t s : *cell) {
                            if (seenStamp_[s] != stamp_) {
                                seenStamp_[s] = stamp_;
                                take(colliders_[s]);
                            }
                        }
                    }
                }
            }
        }
        for (uint32_t s : set.oversized) {
            take(colliders_[s]);
        }
    }
    for (uint32_t m : listeningMovers_) {
        const Collider& c = colliders_[m];
        if (c.enabled && !c.parked && (forTrigger || c.isTrigger)) {
            take(c);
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
