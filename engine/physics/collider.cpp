#include "engine/physics/collider.h"

#include <algorithm>

namespace engine {

void Collider::SetTrigger(bool trigger) {
    isTrigger = trigger;
    if (registered_)
        if (auto* sys = GetScene().GetSystem<PhysicsSystem>()) sys->World().SetTrigger(Id().Key(), trigger);
}

void Collider::OnEnable() {
    if (auto* sys = GetScene().GetSystem<PhysicsSystem>()) {
        sys->Add(*this);
        registered_ = true;
    }
}

void Collider::OnDisable() {
    // Leaving by deactivation or destruction reports no leave: the pair is simply forgotten.
    if (!registered_) return;
    if (auto* sys = GetScene().GetSystem<PhysicsSystem>()) sys->Remove(*this);
    registered_ = false;
}

void PhysicsSystem::Add(Collider& c) {
    const GameObject& o = c.Object();
    world_.Add(c.Id().Key(), c.shape, c.isTrigger, c.isMoving, o.Position(), o.Rotation(), o.LossyScale());
    if (c.isMoving) moving_.push_back(c.Id());
}

void PhysicsSystem::Remove(Collider& c) {
    world_.Remove(c.Id().Key());
    if (c.isMoving) std::erase(moving_, c.Id());
}

void PhysicsSystem::BeforeFrame(Scene& scene) {
    // 1. Follow the moving colliders. Carried bricks share a parent (the carry holder), so each parent's
    //    placement is worked out once a frame; nothing moves during this loop.
    parentPoses_.clear();
    size_t last = 0;  // colliders of one parent mostly come one after another
    for (ComponentId id : moving_)
        if (auto* c = scene.GetComponent(id)) {
            const GameObject& o = c->Object();
            const GameObject* parent = o.Parent();
            if (!parent) {
                world_.SetPose(id.Key(), o.LocalPosition(), o.LocalRotation(), o.LocalScale());
                continue;
            }
            if (last >= parentPoses_.size() || parentPoses_[last].first != parent) {
                last = parentPoses_.size();
                for (size_t i = 0; i < parentPoses_.size(); ++i)
                    if (parentPoses_[i].first == parent) {
                        last = i;
                        break;
                    }
                if (last == parentPoses_.size()) parentPoses_.emplace_back(parent, parent->WorldPose());
            }
            glm::vec3 pos, scale;
            glm::quat rot;
            o.ChildPose(parentPoses_[last].second, pos, rot, scale);
            world_.SetPose(id.Key(), pos, rot, scale);
        }
    // 2. Contacts since the last frame, then the hooks on both objects, each with the other collider.
    events_.clear();
    world_.Step(events_);
    for (const TriggerEvent& e : events_) {
        auto* a = dynamic_cast<Collider*>(scene.GetComponent(ComponentId::FromKey(e.a)));
        auto* b = dynamic_cast<Collider*>(scene.GetComponent(ComponentId::FromKey(e.b)));
        if (!a || !b) continue;
        const ObjectRef ao = &a->Object(), bo = &b->Object();
        const Ref<Collider> ar = a, br = b;
        auto deliver = [&](const ObjectRef& target, const Ref<Collider>& other) {
            GameObject* t = target.Get();
            if (!t || !t->ActiveInHierarchy()) return;
            // Hooks may add components; walk by index over the list as it grows.
            for (size_t i = 0; i < t->Components().size(); ++i) {
                Collider* oc = other.Get();
                if (!oc) return;
                Component* c = t->Components()[i].get();
                if (e.enter)
                    c->OnTriggerEnter(*oc);
                else
                    c->OnTriggerExit(*oc);
            }
        };
        deliver(ao, br);
        deliver(bo, ar);
    }
}

}  // namespace engine
