#pragma once
// Colliders on scene objects and the system that turns the trigger world's contacts into trigger hooks
// on both objects of a pair. A collider reports as its own object.
#include <limits>
#include <vector>

#include "engine/core/scene.h"
#include "engine/physics/physics_world.h"

namespace engine {

// A collider joins the trigger world when it is enabled, with the shape and flags it has then; set them
// before that (on a template, or on an inactive object). Only the trigger flag changes later (SetTrigger).
class Collider : public Component {
public:
    ColliderShape shape;
    bool isTrigger = false;
    // Colliders of things that move (agents, carried objects) are followed every frame; the rest is static.
    bool isMoving = false;

    void SetTrigger(bool trigger);
    void OnEnable() override;
    void OnDisable() override;
    bool WantsFrame() const override { return false; }
    bool WantsTriggers() const override { return false; }

private:
    friend class PhysicsSystem;
    bool registered_ = false;
};

class BoxCollider : public Cloneable<BoxCollider, Collider> {
public:
    BoxCollider() { shape.kind = ShapeKind::Box; }
};
class SphereCollider : public Cloneable<SphereCollider, Collider> {
public:
    SphereCollider() { shape.kind = ShapeKind::Sphere; }
};
class CapsuleCollider : public Cloneable<CapsuleCollider, Collider> {
public:
    CapsuleCollider() { shape.kind = ShapeKind::Capsule; }
};

// Poses the moving colliders every frame and calls the hooks. A moving collider on an object where nothing
// hears triggers (a carried object) can only pair with listeners, so it is posed only while one is near: each
// parent's silent colliders (a carry holder's stack) get a cheap bound from the parent's placement and
// their local positions, and only those whose bound meets a listener's box are posed in full; the rest
// are parked and touch nothing. Silent colliders that are not triggers can pair with listening triggers
// only, which are a handful of volumes: a parent's are first tried together, in one generous box, and
// get bounds of their own only if a listening trigger meets it. A parent's silent triggers (objects just
// put down, still in their places) are tried together the same way against every listener. The events are
// the same as if every collider were posed.
class PhysicsSystem : public SceneSystem {
public:
    explicit PhysicsSystem(float cellSize = 1.0f) : world_(cellSize) {}
    void BeforeFrame(Scene& scene) override;
    void ComponentAdded(Component& c) override;
    PhysicsWorld& World() { return world_; }
    void Add(Collider& c);
    void Remove(Collider& c);
    void SetTrigger(Collider& c, bool trigger);

private:
    // A moving collider as the frame needs it, so the loop touches the collider's object only.
    struct Mover {
        ComponentId id;
        GameObject* object = nullptr;  // the collider's own object, for as long as it is registered
        float reach = 0.0f;            // farthest point of the shape from its object's origin, at scale 1
        uint32_t group = 0;            // its parent's group last frame: mostly the same this frame
        bool listens = true;
        bool parked = false;
        bool isTrigger = false;
    };
    // The colliders under one parent this frame: the parent's placement, worked out once, and the bound
    // of its silent colliders with the listeners near it.
    struct Group {
        const GameObject* parent = nullptr;
        GameObject::Pose pose;  // its matrix and scale once placed, its rotation once rotationKnown
        bool placed = false;
        bool rotationKnown = false;
        Aabb bound{glm::vec3(1e30f), glm::vec3(-1e30f)};
        bool anyTrigger = false;
        bool hasSilent = false;
        uint32_t nearFirst = 0;
        uint32_t nearCount = 0;
        // Its silent colliders that are not triggers, before they get bounds of their own: the box of
        // their local positions, the farthest reach at their own scale, whether all of that is finite,
        // and whether no listening trigger comes near them.
        // The same for its silent triggers, tried against every listener (a trigger pairs with listening
        // movers too).
        struct Quick {
            Aabb local{glm::vec3(std::numeric_limits<float>::max()), glm::vec3(-std::numeric_limits<float>::max())};
            float reach = 0.0f;
            bool any = false;
            bool finite = true;
            bool far = false;
        };
        Quick plain, triggers;
    };
    struct SilentMember {
        uint32_t mover = 0;
        uint32_t group = 0;
        Aabb box;
        bool isTrigger = false;
    };

    // The groups come in the same order frame after frame, so last frame's index mostly still holds:
    // that check inline, the search (or a new group) out of line.
    uint32_t GroupOf(const GameObject* parent, uint32_t hint) {
        return hint < groups_.size() && groups_[hint].parent == parent ? hint : FindGroup(parent);
    }
    uint32_t FindGroup(const GameObject* parent);
    std::vector<Mover>::iterator MoverOf(const Collider& c);
    static void Place(Group& g);
    void PoseFully(Mover& m, Group* group);
    void Bound(uint32_t mover, uint32_t group);
    static bool QuickFar(const Group& g, const Group::Quick& q, const std::vector<ListenerBox>& listeners);
    static bool RoughFar(const Group& g, const Group::Quick& q, const std::vector<ListenerBox>& listeners);

    PhysicsWorld world_;
    std::vector<Mover> movers_;
    std::vector<TriggerEvent> events_;
    // Scratch of BeforeFrame. A scene has a dozen or so parents of silent colliders, so a short list
    // searched from the last one found beats hashing.
    std::vector<Group> groups_;
    // Last frame's parents, by group. While this frame's groups so far are the same parents in the same
    // order, a parent that comes next there is not among them, and its group is made without a search.
    std::vector<const GameObject*> lastParents_;
    bool sameAsLast_ = true;
    std::vector<SilentMember> silent_;
    std::vector<uint32_t> unparked_;  // the silent movers under a parent that are not parked
    std::vector<ListenerBox> near_;
    std::vector<ListenerBox> listeningTriggers_;
    std::vector<ListenerBox> listeners_;  // every listener, for the silent triggers' quick boxes
    // Past this many listening triggers a parent's quick box is not worth trying: every stack gets bounds.
    // The same for the silent triggers' quick box and every listener (a few agents and volumes).
    static constexpr size_t kFewListeningTriggers = 16;
    static constexpr size_t kFewListeners = 32;
};

}  // namespace engine
