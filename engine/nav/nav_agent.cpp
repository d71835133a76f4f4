#include "engine/nav/nav_agent.h"
#include "engine/core/portable_math.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
NavSystem* SystemOf(const Component& c) { return c.GetScene().GetSystem<NavSystem>(); }
}  // namespace

void NavAgent::OnEnable() {
    if (auto* s = SystemOf(*this)) s->Add(*this);
}

void NavAgent::OnDisable() {
    if (auto* s = SystemOf(*this)) s->Remove(*this);
}

void NavAgent::SetDestination(glm::vec3 target) {
    if (agent_ < 0) return;
    auto* s = SystemOf(*this);
    // Where the object stands now counts, also when code moved it this frame.
    if (glm::any(glm::notEqual(Object().Position(), lastWritten_))) {
        s->World().Warp(agent_, Object().Position());
        lastWritten_ = Object().Position();
    }
    s->World().SetDestination(agent_, target);
}

void NavAgent::ResetPath() {
    if (agent_ >= 0) SystemOf(*this)->World().ResetPath(agent_);
}

// Callers may set both every frame. The world holds what the last call here (or the agent's creation)
// handed it, so the same value again changes nothing there and needs no trip to the world.
void NavAgent::SetSpeed(float speed) {
    if (agent_ >= 0 && speed == params.speed) return;
    params.speed = speed;
    if (agent_ >= 0) SystemOf(*this)->World().SetSpeed(agent_, speed);
}

void NavAgent::SetAcceleration(float a) {
    if (agent_ >= 0 && a == params.acceleration) return;
    params.acceleration = a;
    if (agent_ >= 0) SystemOf(*this)->World().SetAcceleration(agent_, a);
}

glm::vec3 NavAgent::Velocity() const { return agent_ >= 0 ? SystemOf(*this)->World().Velocity(agent_) : glm::vec3(0); }
glm::vec3 NavAgent::Destination() const {
    return agent_ >= 0 ? SystemOf(*this)->World().Destination(agent_) : Object().Position();
}
bool NavAgent::HasPath() const { return agent_ >= 0 && SystemOf(*this)->World().HasPath(agent_); }

void NavSystem::Add(NavAgent& a) {
    if (a.agent_ >= 0) return;
    a.agent_ = world_.AddAgent(a.Object().Position(), a.params);
    if (a.agent_ < 0) return;  // no mesh, or full: the object simply stands
    a.lastWritten_ = a.Object().Position();
    agents_.push_back(a.Id());
}

void NavSystem::Remove(NavAgent& a) {
    if (a.agent_ < 0) return;
    world_.RemoveAgent(a.agent_);
    a.agent_ = -1;
    std::erase(agents_, a.Id());
}

const NavSystem::ParentPlace& NavSystem::PlaceOf(const GameObject& parent) {
    // Nothing moves the parents during this system's step, except the agents' own objects: those are
    // worked out afresh each time (an agent under another agent follows it exactly as it always did).
    for (ParentPlace& p : parents_)
        if (p.parent == &parent && !p.isAgent) return p;
    ParentPlace place;
    place.parent = &parent;
    place.toWorld = parent.KeptLocalToWorld();
    place.fromWorld = parent.KeptWorldToLocal();
    place.rotation = parent.KeptRotation();
    place.isAgent = std::find(agentObjects_.begin(), agentObjects_.end(), &parent) != agentObjects_.end();
    if (place.isAgent) {
        scratchPlace_ = place;
        return scratchPlace_;
    }
    parents_.push_back(place);
    return parents_.back();
}

void NavSystem::AfterFrame(Scene& scene) {
    // The placements of the agents' parents (a few shared parent objects), worked out once a frame: the
    // same arithmetic as Position(), SetPosition() and Rotation() do for each agent, so the same result.
    parents_.clear();
    agentObjects_.clear();
    for (ComponentId id : agents_)
        if (auto* a = static_cast<NavAgent*>(scene.GetComponent(id))) agentObjects_.push_back(&a->Object());
    // 1. Objects moved by code take their agents along.
    for (ComponentId id : agents_)
        if (auto* a = static_cast<NavAgent*>(scene.GetComponent(id))) {
            const GameObject& o = a->Object();
            const glm::vec3 p = o.Parent() ? glm::vec3(PlaceOf(*o.Parent()).toWorld * glm::vec4(o.LocalPosition(), 1.0f))
                                           : o.LocalPosition();
            if (glm::any(glm::notEqual(p, a->lastWritten_))) world_.Warp(a->agent_, p);
        }
    // 2. Step, then write positions back and turn toward the velocity.
    world_.Step(scene.DeltaTime());
    for (ComponentId id : agents_) {
        auto* a = static_cast<NavAgent*>(scene.GetComponent(id));
        if (!a) continue;
        GameObject& o = a->Object();
        const glm::vec3 p = world_.Position(a->agent_);
        const glm::vec3 v = world_.Velocity(a->agent_);
        const bool turn = v.x * v.x + v.z * v.z > 1e-4f;
        const float yaw = turn ? glm::degrees(Atan2(v.x, v.z)) : 0.0f;
        const float step = a->angularSpeed * scene.DeltaTime();
        auto turned = [&](glm::quat have) {
            const glm::quat want = AngleAxis(glm::radians(yaw), glm::vec3(0, 1, 0));
            const float angle = glm::degrees(2.0f * Acos(std::clamp(std::fabs(glm::dot(have, want)), 0.0f, 1.0f)));
            return angle <= step || angle < 1e-3f ? want : Slerp(have, want, step / angle);
        };
        const GameObject* parent = o.Parent();
        if (!parent) {
            o.SetPosition(p);
            a->lastWritten_ = o.Position();
            if (turn) o.SetRotation(turned(o.Rotation()));
            continue;
        }
        // Under a parent: its placement, then exactly what SetPosition, Position, Rotation and
        // SetRotation work out from it (this loop moves only the agent's own object).
        const ParentPlace& place = PlaceOf(*parent);
        o.SetLocalPosition(glm::vec3(place.fromWorld * glm::vec4(p, 1.0f)));
        a->lastWritten_ = glm::vec3(place.toWorld * glm::vec4(o.LocalPosition(), 1.0f));
        if (turn) {
            const glm::quat have = glm::normalize(place.rotation * o.LocalRotation());
            o.SetLocalRotation(glm::inverse(place.rotation) * turned(have));
        }
    }
}

}  // namespace engine
