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

// A collider is among the movers once at most.
std::vector<PhysicsSystem::Mover>::iterator PhysicsSystem::MoverOf(const Collider& c) {
    return std::find_if(movers_.begin(), movers_.end(), [id = c.Id()](const Mover& m) { return m.id == id; });
}

void PhysicsSystem::SetTrigger(Collider& c, bool trigger) {
    world_.SetTrigger(c.Id().Key(), trigger);
    if (!c.isMoving) return;
    if (auto m = MoverOf(c); m != movers_.end()) m->isTrigger = trigger;
}

void PhysicsSystem::Remove(Collider& c) {
    world_.Remove(c.Id().Key());
    if (!c.isMoving) return;
    if (auto m = MoverOf(c); m != movers_.end()) movers_.erase(m);
}

void PhysicsSystem::ComponentAdded(Component& added) {
    // A late listener makes the object's registered colliders listen; losing one never makes them
    // silent again (a pair heard once more than needed costs nothing but the tracking).
    if (!added.WantsTriggers()) return;
    for (const auto& comp : added.Object().Components()) {
        auto* c = dynamic_cast<Collider*>(comp.get());
        if (!c || !c->registered_) continue;
        world_.SetListening(c->Id().Key(), true);
        if (auto m = MoverOf(*c); m != movers_.end()) m->listens = true;
    }
}

uint32_t PhysicsSystem::FindGroup(const GameObject* parent) {
    const uint32_t n = uint32_t(groups_.size());
    const bool nextAsLast = n < lastParents_.size() && lastParents_[n] == parent;
    // A parent is new to this frame's list without a search where the list is so far last frame's and the
    // parent came next there: last frame's parents are all different.
    if (!(sameAsLast_ && nextAsLast)) {
        for (uint32_t i = 0; i < n; ++i)
            if (groups_[i].parent == parent) return i;
        sameAsLast_ = sameAsLast_ && nextAsLast;
    }
    groups_.emplace_back().parent = parent;
    return n;
}

// The parent's placement only where something needs it (a bound, a pose, the exact quick box), and its
// rotation only when a collider under it is posed in full: a stack that is only bounded needs the matrix
// and the scale, and one that RoughFar parks needs neither.
void PhysicsSystem::Place(Group& g) {
    if (g.placed) return;
    g.pose.localToWorld = g.parent->KeptLocalToWorld();
    g.pose.scale = g.parent->KeptLossyScale();
    g.placed = true;
}

void PhysicsSystem::PoseFully(Mover& m, Group* group) {
    const GameObject& o = *m.object;
    m.parked = false;
    if (!group) {
        world_.SetPose(m.id.Key(), o.LocalPosition(), o.LocalRotation(), o.LocalScale());
        return;
    }
    Place(*group);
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
    Place(group);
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

// Whether none of `listeners` can meet any of a parent's silent colliders gathered in `q`: a box that
// holds every bound Bound() would give them (their local positions' box placed with the parent's matrix,
// each column's reach added, and their farthest reach at the parent's largest scale), widened well past
// any rounding of that arithmetic. Anything not finite goes the long way.
bool PhysicsSystem::QuickFar(const Group& g, const Group::Quick& q, const std::vector<ListenerBox>& listeners) {
    if (!q.finite) return false;
    const glm::mat4& m = g.pose.localToWorld;
    const glm::vec3 mid = 0.5f * (q.local.min + q.local.max);
    const glm::vec3 half = 0.5f * (q.local.max - q.local.min);
    const glm::vec3 far = glm::max(glm::abs(q.local.min), glm::abs(q.local.max));
    const glm::vec3 c = glm::vec3(m * glm::vec4(mid, 1.0f));
    glm::vec3 extent{0.0f}, size{0.0f};
    for (int k = 0; k < 3; ++k) {
        extent += glm::abs(glm::vec3(m[k])) * half[k];
        size += glm::abs(glm::vec3(m[k])) * far[k];
    }
    size += glm::abs(glm::vec3(m[3]));
    const float reach = q.reach * MaxAbs(g.pose.scale);
    const float widen = reach * 1.01f + 1e-3f + 1e-5f * (MaxAbs(size) + MaxAbs(c) + MaxAbs(extent) + reach);
    const glm::vec3 h = extent + glm::vec3(widen) + 1e-5f * size;
    const Aabb box{c - h, c + h};
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(box.min[k]) || !std::isfinite(box.max[k])) return false;
    for (const ListenerBox& l : listeners)
        if (AabbsOverlap(box, l.aabb)) return false;
    return true;
}

// The same answer as QuickFar's where it says far, from the placement of the parent's own parent, which
// stays kept while only that parent moves (a moving object over the holder of its children), so the parent's
// placement need not be worked out: a box round the parent's parent's world position that holds every
// bound Bound() would give, as far as the two local placements in between can carry a local position at
// most (a rotation keeps lengths, a scale stretches them by its largest part at most, and the placement
// above stretches them by its matrix's Frobenius norm at most), widened well past any rounding. Anything
// not finite, or a rotation in between that is not of unit length, goes to QuickFar.
bool PhysicsSystem::RoughFar(const Group& g, const Group::Quick& q, const std::vector<ListenerBox>& listeners) {
    const GameObject& own = *g.parent;
    const GameObject* up = own.Parent();
    if (!q.finite || !up) return false;
    auto unit = [](const glm::quat& r) { return std::fabs(r.w * r.w + r.x * r.x + r.y * r.y + r.z * r.z - 1.0f) < 1e-3f; };
    if (!unit(own.LocalRotation()) || !unit(up->LocalRotation())) return false;
    glm::vec3 c = up->LocalPosition();
    float stretch = 1.0f, topScale = 1.0f;
    if (const GameObject* top = up->Parent()) {
        const glm::mat4& m = top->KeptLocalToWorld();
        c = glm::vec3(m * glm::vec4(c, 1.0f));
        stretch = std::sqrt(glm::dot(glm::vec3(m[0]), glm::vec3(m[0])) + glm::dot(glm::vec3(m[1]), glm::vec3(m[1])) +
                            glm::dot(glm::vec3(m[2]), glm::vec3(m[2])));
        topScale = MaxAbs(top->KeptLossyScale());
    }
    const float upScale = MaxAbs(up->LocalScale()), ownScale = MaxAbs(own.LocalScale());
    const glm::vec3 far = glm::max(glm::abs(q.local.min), glm::abs(q.local.max));
    const float offset = stretch * upScale * (glm::length(own.LocalPosition()) + ownScale * glm::length(far));
    const float r0 = offset + q.reach * topScale * upScale * ownScale;
    const float r = r0 * 1.01f + 1e-3f + 1e-5f * (MaxAbs(c) + r0);
    if (!(r < std::numeric_limits<float>::max()) || !std::isfinite(c.x + c.y + c.z)) return false;
    const Aabb box{c - glm::vec3(r), c + glm::vec3(r)};
    for (const ListenerBox& l : listeners)
        if (AabbsOverlap(box, l.aabb)) return false;
    return true;
}

void PhysicsSystem::BeforeFrame(Scene& scene) {
    // 1. Follow the moving colliders. Listeners (and roots) are posed in full. A silent collider under a
    //    parent gets a bound instead (Bound), in 1b and only where its parent's quick box needs it. Each
    //    parent's placement is worked out once a frame; nothing moves during this loop.
    lastParents_.clear();
    for (const Group& g : groups_) lastParents_.push_back(g.parent);
    sameAsLast_ = true;
    groups_.clear();
    silent_.clear();
    unparked_.clear();
    near_.clear();
    bool anySilent = false;
    // No mover comes or goes in this loop: the list is read where it stands.
    Mover* const movers = movers_.data();
    const uint32_t moverCount = uint32_t(movers_.size());
    for (uint32_t i = 0; i < moverCount; ++i) {
        Mover& m = movers[i];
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
        // Silent: one that is not a trigger can pair with listening triggers only, a trigger with any
        // listener (1b).
        // Into its parent's quick box: its local position, and its reach at its own scale.
        Group::Quick& q = m.isTrigger ? group.triggers : group.plain;
        const glm::vec3 p = o.LocalPosition(), s = o.LocalScale();
        anySilent = true;
        if (!m.parked) unparked_.push_back(i);
        q.local.min = glm::min(q.local.min, p);
        q.local.max = glm::max(q.local.max, p);
        q.reach = std::max(q.reach, m.reach * MaxAbs(s));
        q.finite = q.finite && std::isfinite(p.x + p.y + p.z + s.x + s.y + s.z + m.reach);
        q.any = true;
    }
    // 1b. A parent's silent colliders, the triggers apart from the others, together: where no listener
    //     they could pair with comes near all of them (carried stacks and objects just put down, as a
    //     rule: the listening triggers are a handful of volumes, the listening movers a few agents), they are
    //     parked without bounds of their own; otherwise each gets its bound. Every listener is posed by
    //     now.
    listeningTriggers_.clear();
    listeners_.clear();
    if (anySilent) {
        const float inf = std::numeric_limits<float>::infinity();
        // Every listener: the box that holds everything; the listening triggers among them in the order
        // they come in when asked for alone.
        world_.NearbyListeners(Aabb{glm::vec3(-inf), glm::vec3(inf)}, true, listeners_);
        for (const ListenerBox& l : listeners_)
            if (l.isTrigger) listeningTriggers_.push_back(l);
        const bool fewTriggers = listeningTriggers_.size() <= kFewListeningTriggers;
        const bool fewListeners = listeners_.size() <= kFewListeners;
        bool allFar = true;
        for (Group& g : groups_) {
            if (g.plain.any && fewTriggers) {
                g.plain.far = RoughFar(g, g.plain, listeningTriggers_);
                if (!g.plain.far) {
                    Place(g);
                    g.plain.far = QuickFar(g, g.plain, listeningTriggers_);
                }
            }
            if (g.triggers.any && fewListeners) {
                Place(g);
                g.triggers.far = QuickFar(g, g.triggers, listeners_);
            }
            allFar = allFar && g.plain.far == g.plain.any && g.triggers.far == g.triggers.any;
        }
        // Where every quick box is far (as a rule), only those not parked yet need a visit.
        if (allFar) {
            for (uint32_t i : unparked_) {
                world_.Park(movers_[i].id.Key());
                movers_[i].parked = true;
            }
        } else {
            // The silent colliders under a parent, in the order of step 1.
            for (uint32_t i = 0; i < movers_.size(); ++i) {
                Mover& m = movers_[i];
                if (m.listens || !m.object->Parent()) continue;
                const Group& g = groups_[m.group];
                if (!(m.isTrigger ? g.triggers.far : g.plain.far)) {
                    Bound(i, m.group);
                    continue;
                }
                if (!m.parked) {
                    world_.Park(m.id.Key());
                    m.parked = true;
                }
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
