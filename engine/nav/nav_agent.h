#pragma once
// Navigation agents on scene objects. The system moves every agent's object once a frame, after the
// per-frame hooks, and turns it toward its velocity. An object moved by code (a tween) takes its agent
// along: the agent is placed where the object now stands before it steps.
#include <vector>

#include "engine/core/scene.h"
#include "engine/nav/nav_world.h"

namespace engine {

class NavAgent : public Cloneable<NavAgent> {
public:
    NavAgentParams params;
    float angularSpeed = 720.0f;  // degrees per second of turning toward the velocity

    void SetDestination(glm::vec3 target);
    void ResetPath();
    void SetSpeed(float speed);
    void SetAcceleration(float acceleration);
    float Speed() const { return params.speed; }
    float Acceleration() const { return params.acceleration; }
    glm::vec3 Velocity() const;
    glm::vec3 Destination() const;
    bool HasPath() const;

    void OnEnable() override;
    void OnDisable() override;
    bool WantsFrame() const override { return false; }
    bool WantsTriggers() const override { return false; }

private:
    friend class NavSystem;
    int agent_ = -1;
    glm::vec3 lastWritten_{0.0f};
};

class NavSystem : public SceneSystem {
public:
    NavWorld& World() { return world_; }
    void AfterFrame(Scene& scene) override;
    void Add(NavAgent& a);
    void Remove(NavAgent& a);

private:
    struct ParentPlace {
        const GameObject* parent = nullptr;
        glm::mat4 toWorld{1.0f};
        glm::mat4 fromWorld{1.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        bool isAgent = false;  // an agent's own object: moves in this step, so never kept
    };
    const ParentPlace& PlaceOf(const GameObject& parent);

    NavWorld world_;
    std::vector<ComponentId> agents_;
    // Scratch of AfterFrame.
    std::vector<ParentPlace> parents_;
    std::vector<const GameObject*> agentObjects_;
    ParentPlace scratchPlace_;
};

}  // namespace engine
