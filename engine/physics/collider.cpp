#include "engine/physics/collider.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

namespace {

bool ObjectListens(const GameObject& o) {
    for (const auto& c : o.Components())
        if (c->WantsTriggers()) return true;
    return false;
}

// How far the posed shape can reach from its object's origin, per unit of the object's largest scale:
// the centre's offset plus the shape's own bounding radius. Non-finite sizes reach everywhere, so such a
// collider is always posed.
float ShapeReach(const ColliderShape& s) {
    float r = 0.0f;
    switch (s.kind) {
        case ShapeKind::Box: r = glm::length(glm::abs(s.halfExtents)); break;
        case ShapeKind::Sphere: r = std::fabs(s.radius); break;
        case ShapeKind::Capsule: r = std::max(0.5f * std::fabs(s.height), std::fabs(s.radius)); break;
    }
    const float reach = glm::length(s.center) + r;
    return std::isfinite(reach) ? reach : std::numeric_limits<float>::infinity();
}

float MaxAbs(glm::vec3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

}  // namespace

void Collider::SetTrigger(bool trigger) {
    isTrigger = trigger;
    if (registered_)
        if (auto* sys = GetScene().GetSystem<PhysicsSystem>()) sys->SetTrigger(*this, trigger);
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
    const bool listens = ObjectListens(o);
    world_.Add(c.Id().Key(), c.shape, c.isTrigger, c.isMoving, o.Position(), o.Rotation(), o.LossyScale(), listens);
    if (c.isMoving) movers_.push_back({c.Id(), &c.Object(), ShapeReach(c.shape), 0, listens, false, c.isTrigger});
}

void PhysicsSystem::SetTrigger(Collider& c, bool trigger) {
    world_.SetTrigger(c.Id().Key(), trigger);
    if (c.isMoving)
        for (Mover& m : movers_)
            if (m.id == c.Id()) m.isTrigger = trigger;
}

void PhysicsSystem::Remove(Collider& c) {
    world_.Remove(c.Id().Key());
    if (c.isMoving) std::erase_if(movers_, [&](const Mover& m) { return m.id == c.Id(); });
}

void PhysicsSystem::ComponentAdded(Component& added) {
    // A late listener makes the object's registered colliders listen; losing one never makes them
    // silent again (a pair heard once more than needed costs nothing but the tracking).
    if (!added.WantsTriggers()) return;
    for (const auto& comp : added.Object().Components()) {
        auto* c = dynamic_cast<Collider*>(comp.get());
        if (!c || !c->registered_) continue;
        world_.SetListening(c->Id().Key(), true);
        for (Mover& m : movers_)
            if (m.id == c->Id()) m.listens = true;
    }
}

uint32_t PhysicsSystem::FindGroup(const GameObject* parent) {
    for (size_t i = 0; i < groups_.size(); ++i)
        if (groups_[i].parent == parent) return uint32_t(i);
    Group g;
    g.parent = parent;
    // The rotation only when a collider under it is posed in full: a stack that is only bounded needs
    // the matrix and the scale.
    g.pose.localToWorld = parent->KeptLocalToWorld();
    g.pose.scale = parent->KeptLossyScale();
    groups_.push_back(g);
    return uint32_t(groups_.size() - 1);
}

void PhysicsSystem::PoseFully(Mover& m, Group* group) {
    const GameObject& o = *m.object;
    m.parked = false;
    if (!group) {
        world_.SetPose(m.id.Key(), o.LocalPosition(), o.LocalRotation(), o.LocalScale());
        return;
    }
    glm::vec3 pos, scale;
    glm::quat rot;
    if (!group->rotationKnown) {
        group->pose.rotation = group->parent->KeptRotation();
        group->rotationKnown = true;
    }
    o.ChildPose(group->pose, pos, rot, scale);
    world_.SetPose(m.id.Key(), pos, rot, scale);
}

// The bound of a silent collider: a sphere round its world position (the same arithmetic as its full
// pose) that holds the posed shape at the largest of its scales, a little widened for rounding.
void PhysicsSystem::Bound(uint32_t i, uint32_t g) {
    const Mover& m = movers_[i];
    const GameObject& o = *m.object;
    Group& group = groups_[g];
    const glm::vec3 center = glm::vec3(group.pose.localToWorld * glm::vec4(o.LocalPosition(), 1.0f));
    float r = m.reach * MaxAbs(group.pose.scale * o.LocalScale());
    r = r * 1.001f + 1e-4f + 1e-6f * MaxAbs(center);
    if (!(r < std::numeric_limits<float>::max())) r = std::numeric_limits<float>::infinity();
    const Aabb box{center - glm::vec3(r), center + glm::vec3(r)};
    silent_.push_back({i, g, box, m.isTrigger});
    group.bound.min = glm::min(group.bound.min, box.min);
    group.bound.max = glm::max(group.bound.max, box.max);
    group.anyTrigger = group.anyTrigger || m.isTrigger;
    group.hasSilent = true;
}

// Whether no listening trigger can meet any of a parent's silent colliders that are not triggers: a box
// that holds every bound Bound() would give them (their local positions' box placed with the parent's
// matrix, each column's reach added, and their farthest reach at the parent's largest scale), widened
// well past any rounding of that arithmetic. Anything not finite goes the long way.
bool PhysicsSystem::PlainFar(const Group& g) const {
    if (!g.plainFinite) return false;
    const glm::mat4& m = g.pose.localToWorld;
    const glm::vec3 mid = 0.5f * (g.plainLocal.min + g.plainLocal.max);
    const glm::vec3 half = 0.5f * (g.plainLocal.max - g.plainLocal.min);
    const glm::vec3 far = glm::max(glm::abs(g.plainLocal.min), glm::abs(g.plainLocal.max));
    const glm::vec3 c = glm::vec3(m * glm::vec4(mid, 1.0f));
    glm::vec3 extent{0.0f}, size{0.0f};
    for (int k = 0; k < 3; ++k) {
        extent += glm::abs(glm::vec3(m[k])) * half[k];
        size += glm::abs(glm::vec3(m[k])) * far[k];
    }
    size += glm::abs(glm::vec3(m[3]));
    const float reach = g.plainReach * MaxAbs(g.pose.scale);
    const float widen = reach * 1.01f + 1e-3f + 1e-5f * (MaxAbs(size) + MaxAbs(c) + MaxAbs(extent) + reach);
    const glm::vec3 h = extent + glm::vec3(widen) + 1e-5f * size;
    const Aabb box{c - h, c + h};
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(box.min[k]) || !std::isfinite(box.max[k])) return false;
    for (const ListenerBox& l : listeningTriggers_)
        if (AabbsOverlap(box, l.aabb)) return false;
    return true;
}

void PhysicsSystem::BeforeFrame(Scene& scene) {
    // 1. Follow the moving colliders. Listeners (and roots) are posed in full. A silent collider under a
    //    parent gets a bound instead (Bound), a trigger at once, the others after 1b. Each parent's
    //    placement is worked out once a frame; nothing moves during this loop.
    groups_.clear();
    silent_.clear();
    plain_.clear();
    near_.clear();
    for (uint32_t i = 0; i < movers_.size(); ++i) {
        Mover& m = movers_[i];
        const GameObject& o = *m.object;
        const GameObject* parent = o.Parent();
        if (!parent) {
            PoseFully(m, nullptr);
            continue;
        }
        const uint32_t g = m.group = GroupOf(parent, m.group);
        Group& group = groups_[g];
        if (m.listens) {
            PoseFully(m, &group);
            continue;
        }
        if (m.isTrigger) {
            Bound(i, g);
            continue;
        }
        // Not a trigger: it can pair with listening triggers only (1b).
        const glm::vec3 p = o.LocalPosition(), s = o.LocalScale();
        plain_.push_back({i, g});
        group.plainLocal.min = glm::min(group.plainLocal.min, p);
        group.plainLocal.max = glm::max(group.plainLocal.max, p);
        group.plainReach = std::max(group.plainReach, m.reach * MaxAbs(s));
        group.plainFinite = group.plainFinite && std::isfinite(p.x + p.y + p.z + s.x + s.y + s.z + m.reach);
        group.hasPlain = true;
    }
    // 1b. A parent's silent colliders that are not triggers, together: where no listening trigger comes
    //     near all of them (the crew's stacks, as a rule: the listening triggers are a handful of
    //     volumes), they are parked without bounds of their own; otherwise each gets its bound. The
    //     listening triggers are all posed by now.
    listeningTriggers_.clear();
    if (!plain_.empty()) {
        const float inf = std::numeric_limits<float>::infinity();
        // Every listening trigger: the box that holds everything.
        world_.NearbyListeners(Aabb{glm::vec3(-inf), glm::vec3(inf)}, false, listeningTriggers_);
        const bool few = listeningTriggers_.size() <= kFewListeningTriggers;
        for (Group& g : groups_)
            if (g.hasPlain) g.plainFar = few && PlainFar(g);
        for (const PlainMember& p : plain_) {
            if (!groups_[p.group].plainFar) {
                Bound(p.mover, p.group);
                continue;
            }
            Mover& m = movers_[p.mover];
            if (!m.parked) {
                world_.Park(m.id.Key());
                m.parked = true;
            }
        }
    }
    // 2. The listeners near each parent's silent colliders, once a parent (all listeners are posed now).
    for (Group& g : groups_) {
        if (!g.hasSilent) continue;
        g.nearFirst = uint32_t(near_.size());
        world_.NearbyListeners(g.bound, g.anyTrigger, near_);
        g.nearCount = uint32_t(near_.size()) - g.nearFirst;
    }
    // 3. A silent collider whose bound meets a listener it can pair with is posed in full; the others are
    //    parked (a trigger pairs with any listening mover, anything with a listening trigger).
    for (const SilentMember& s : silent_) {
        Mover& m = movers_[s.mover];
        Group& g = groups_[s.group];
        bool near = false;
        for (uint32_t k = g.nearFirst; k < g.nearFirst + g.nearCount && !near; ++k) {
            const ListenerBox& l = near_[k];
            near = (l.isTrigger || (s.isTrigger && l.isMoving)) && AabbsOverlap(s.box, l.aabb);
        }
        if (near) {
            PoseFully(m, &g);
        } else if (!m.parked) {
            world_.Park(m.id.Key());
            m.parked = true;
        }
    }
    // 4. Contacts since the last frame, then the hooks on both objects, each with the other collider.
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
