#pragma once
// Colliders on scene objects and the system that turns the trigger world's contacts into trigger hooks
// on both objects of a pair. A collider reports as its own object.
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
    // Colliders of things that move (workers, bricks) are followed every frame; the rest is static.
    bool isMoving = false;

    void SetTrigger(bool trigger);
    void OnEnable() override;
    void OnDisable() override;
    bool WantsFrame() const override { return false; }

private:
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

class PhysicsSystem : public SceneSystem {
public:
    explicit PhysicsSystem(float cellSize = 1.0f) : world_(cellSize) {}
    void BeforeFrame(Scene& scene) override;
    PhysicsWorld& World() { return world_; }
    void Add(Collider& c);
    void Remove(Collider& c);

private:
    PhysicsWorld world_;
    std::vector<ComponentId> moving_;
    std::vector<TriggerEvent> events_;
    // Scratch of BeforeFrame: the placement of each parent met this frame. A crew has a dozen or so
    // carry holders, so a short list searched from the last one found beats hashing.
    std::vector<std::pair<const GameObject*, GameObject::Pose>> parentPoses_;
};

}  // namespace engine
