#pragma once
// Trigger volumes without dynamics: colliders are posed by their owners, and each Step reports which
// trigger pairs started or stopped overlapping. Knows nothing of scene objects; the caller picks the keys.
//
// Pair rules:
// - A pair needs a trigger on one side and a moving collider on the other. The trigger is `a`. Two
//   static colliders never pair; a static collider that is not a trigger never pairs at all.
// - Two triggers pair when at least one moves; with one static, the static one is `a`; with both moving,
//   the smaller key is `a`. A pair keeps the orientation it entered with until it leaves.
// - A pair needs a listener on at least one side: a collider whose owner hears trigger contacts (the
//   default). Pairs of two silent colliders are never tracked and never reported. A change of the flag
//   takes effect at the next Step: a pair that gains a listener enters then, one that loses it leaves.
// - Remove or disable drops a collider's pairs silently; enabling again inside a volume enters anew.
//   A flag change that ends a pair (trigger switched off) reports a leave at the next Step.
// - A parked collider touches nothing: its pairs leave at the next Step, as if it had moved away. The
//   caller parks a silent moving collider that it knows lies clear of every listener it could pair
//   with (NearbyListeners), and so need not pose it; the next SetPose brings it back.
// - Events of a Step: leaves first, then enters, each sorted by (a, b).
#include <cstdint>
#include <vector>

#include "engine/physics/collision_shapes.h"

namespace engine {

using ColliderKey = uint64_t;

// A listener's box as NearbyListeners reports it, with what it can pair with.
struct ListenerBox {
    Aabb aabb;
    bool isTrigger = false;
    bool isMoving = false;
};

struct TriggerEvent {
    bool enter = false;
    ColliderKey a = 0;  // the trigger volume
    ColliderKey b = 0;  // the other collider
};

class PhysicsWorld {
public:
    // Cell edge of the broadphase grid in metres: about the size of the common moving collider.
    explicit PhysicsWorld(float cellSize = 1.0f);

    // A new collider sits at the origin with identity pose until SetPose. A known key is replaced.
    void Add(ColliderKey key, const ColliderShape& shape, bool isTrigger, bool isMoving, bool listens = true);
    // The same, already posed: one world-shape update instead of two.
    void Add(ColliderKey key, const ColliderShape& shape, bool isTrigger, bool isMoving, glm::vec3 worldPos,
             glm::quat worldRot, glm::vec3 worldScale, bool listens = true);
    void Remove(ColliderKey key);
    void SetTrigger(ColliderKey key, bool isTrigger);
    void SetEnabled(ColliderKey key, bool enabled);
    void SetListening(ColliderKey key, bool listens);
    // Also brings a parked collider back, whether the pose changed or not.
    void SetPose(ColliderKey key, glm::vec3 worldPos, glm::quat worldRot, glm::vec3 worldScale);
    // See the pair rules; only moving colliders park.
    void Park(ColliderKey key);

    // Appends the boxes of the enabled, unparked listeners that a silent moving collider lying inside
    // `box` could pair with: every listening trigger, and with `forTrigger` every listening mover too.
    // Moving listeners count with the pose they were given last.
    void NearbyListeners(const Aabb& box, bool forTrigger, std::vector<ListenerBox>& out);

    // Computes overlaps now and appends the changes since the last Step to `out`.
    void Step(std::vector<TriggerEvent>& out);

    bool Contains(ColliderKey key) const { return slotOf_.Find(key, colliders_) != kNoSlot; }
    size_t ColliderCount() const { return slotOf_.Size(); }
    // Pairs overlapping as of the last Step (and not dropped since), for debugging.
    size_t OverlapCount() const { return pairs_.size(); }

private:
    struct CellRange {
        glm::ivec3 min{0};
        glm::ivec3 max{-1};
    };
    struct Collider {
        ColliderKey key = 0;
        ColliderShape shape;
        glm::vec3 pos{0.0f};
        glm::quat rot{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 scale{1.0f};
        WorldShape world;
        Aabb aabb;
        bool isTrigger = false;
        bool isMoving = false;
        bool listens = true;
        bool enabled = true;
        bool parked = false;
        bool alive = false;
        // Static grid membership: the set (by listens), the cells it was inserted into, or oversized.
        bool inStaticGrid = false;
        bool staticListens = false;
        bool staticOversized = false;
        CellRange staticCells;
        uint32_t staticIndex = 0;  // position in its set's `all` while in the static grid
    };
    // An overlapping pair, identified by its sorted keys; `a`/`b` is the orientation reported.
    struct Pair {
        ColliderKey lo = 0;
        ColliderKey hi = 0;
        ColliderKey a = 0;
        ColliderKey b = 0;
    };

    static constexpr uint32_t kNoSlot = ~uint32_t{0};

    // Key -> slot, asked on every pose of every moving collider: open addressing (linear probing,
    // power-of-two size, at most half full) over the slot numbers, the key read from the collider
    // itself, so nothing is allocated per collider.
    class SlotTable {
    public:
        uint32_t Find(ColliderKey key, const std::vector<Collider>& colliders) const;  // kNoSlot if absent
        void Insert(ColliderKey key, uint32_t slot, const std::vector<Collider>& colliders);  // absent key
        void Erase(ColliderKey key, const std::vector<Collider>& colliders);
        size_t Size() const { return size_; }

    private:
        size_t Home(ColliderKey key) const;
        void Grow(const std::vector<Collider>& colliders);
        std::vector<uint32_t> places_;  // slot + 1; 0 is an empty place
        size_t size_ = 0;
        int shift_ = 64;
    };

    Collider* Find(ColliderKey key, const char* op);
    uint32_t AddSlot(ColliderKey key, const ColliderShape& shape, bool isTrigger, bool isMoving, bool listens);
    void UpdateWorldShape(Collider& c);
    void UpdateStaticBinning(uint32_t slot);
    void Unbin(uint32_t slot);
    void DropPairsOf(ColliderKey key);
    CellRange CellsOf(const Aabb& box) const;
    static bool IsOversized(const CellRange& r);
    void CollectCandidates();

    float cellSize_;
    std::vector<Collider> colliders_;
    std::vector<uint32_t> freeSlots_;
    SlotTable slotOf_;
    std::vector<uint32_t> movingSlots_;  // every moving collider, enabled or not
    std::vector<uint32_t> listeningMovers_;  // the moving colliders that listen, enabled or not
    std::vector<uint8_t> movingActive_;      // by slot: a live, enabled, unparked moving collider
    // Those slots, in no order (the candidates are sorted by key later), and each one's place there: most
    // movers are parked silent ones, and the broadphase visits only these.
    std::vector<uint32_t> activeSlots_;
    std::vector<uint32_t> activeAt_;
    void RefreshActive(const Collider& c);

    // Cell -> the slots binned there. Every moving collider looks up each of its cells every Step, so
    // this is an open-addressing table (linear probing, power-of-two size) rather than a node map. A
    // cell keeps its entry once made (a bounded world has a bounded number of cells); its list may be empty.
    class CellTable {
    public:
        std::vector<uint32_t>* Find(uint64_t cell);
        const std::vector<uint32_t>* Find(uint64_t cell) const {
            return const_cast<CellTable*>(this)->Find(cell);
        }
        std::vector<uint32_t>& Get(uint64_t cell);  // made on first use

    private:
        size_t Probe(uint64_t cell) const;
        void Grow();
        static constexpr uint64_t kEmpty = ~uint64_t{0};  // PackCell never sets the top bit
        std::vector<uint64_t> keys_;
        std::vector<uint32_t> listOf_;  // by table position: index into lists_
        std::vector<std::vector<uint32_t>> lists_;
        int shift_ = 64;
    };

    // Static triggers only: nothing else static can ever be part of a pair. Listening and silent ones
    // apart, since a silent mover (a carried object) can only ever pair with a listening one.
    struct StaticSet {
        CellTable grid;
        std::vector<uint32_t> oversized;
        // Every static trigger of the set, oversized or not. A scene mostly has a handful: then each mover
        // simply tests them all, which is cheaper than looking up its cells. The grid takes over when
        // there are many (thousands of objects put down at once).
        std::vector<uint32_t> all;
    };
    StaticSet staticSets_[2];  // [listens]
    static constexpr size_t kFewTriggers = 32;

    // Appends (mover, trigger) candidates of one static set for a mover that is not oversized.
    void MeetStatic(uint32_t slot, const StaticSet& set, const CellRange& cells);
    // The same for this Step's moving triggers of one kind (listening or silent).
    void MeetMovingTriggers(uint32_t slot, int listens, const CellRange& cells);
    void NextStamp();

    // Scratch reused across Steps.
    // This Step's enabled moving triggers that are not oversized, by listens, and while there are many of
    // a kind, their (cell, slot) entries, sorted.
    std::vector<uint32_t> movingTriggers_[2];
    std::vector<std::pair<uint64_t, uint32_t>> movingCells_[2];
    std::vector<uint32_t> activeMovers_;  // this Step's enabled, unparked moving colliders
    std::vector<uint32_t> movingOversized_;
    std::vector<std::pair<uint32_t, uint32_t>> candidates_;
    std::vector<uint8_t> movingBig_;      // by slot: this Step's moving collider is oversized
    std::vector<uint32_t> seenStamp_;     // by slot, last moving visit that met it in some cell
    uint32_t stamp_ = 0;
    std::vector<Pair> nextPairs_;
    std::vector<TriggerEvent> leaves_;
    std::vector<TriggerEvent> enters_;

    std::vector<Pair> pairs_;  // sorted by (lo, hi)
};

}  // namespace engine
