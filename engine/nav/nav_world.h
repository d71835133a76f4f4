#pragma once
// Navigation for walking agents: a walkable mesh built from ground triangles minus obstacle boxes, and a
// crowd of agents that follow paths on it, brake near their goal and steer around each other.
// Plain data in, plain data out: no scene types, so the scene glue can map objects to agent ids itself.
// Deterministic: no clock, no threads; the same calls give the same results.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

class dtNavMesh;
class dtNavMeshQuery;
class dtCrowd;
class dtQueryFilter;

namespace engine {

// A solid box the agents walk around. yawDegrees turns it about +Y, the way glm::rotate does.
struct NavBox {
    glm::vec3 center{0.0f};
    glm::vec3 halfExtents{0.5f};
    float yawDegrees = 0.0f;
};

struct NavBuildSettings {
    float cellSize = 0.2f;        // horizontal voxel size; smaller follows edges closer but builds slower
    float cellHeight = 0.1f;
    float agentRadius = 0.5f;     // the mesh keeps this far from walls and obstacles
    float agentHeight = 2.0f;
    float agentMaxClimb = 0.4f;
    float agentMaxSlopeDegrees = 45.0f;
    float snapDistance = 3.0f;    // points off the mesh snap to the nearest polygon within this range
    int maxAgents = 64;           // the crowd's first size; a full crowd doubles, up to 4096
    float maxAgentRadius = 1.0f;  // larger agents are clamped to this for avoidance
};

struct NavAgentParams {
    float radius = 0.5f;
    float height = 2.0f;
    float speed = 4.0f;           // top speed along the path, units per second; 0 stands the agent still
    float acceleration = 8.0f;    // most change of velocity per second; 0 freezes the velocity
    float stoppingDistance = 0.1f;  // the agent counts as arrived this close to its destination
    bool avoidOthers = true;      // steer around other agents (otherwise it is only pushed apart)
};

class NavWorld {
public:
    NavWorld();
    ~NavWorld();
    NavWorld(const NavWorld&) = delete;
    NavWorld& operator=(const NavWorld&) = delete;

    // Builds the mesh from walkable ground triangles (either winding) minus the obstacle boxes.
    // Removes all agents. On failure logs one line, returns false and leaves no mesh.
    bool Build(const std::vector<glm::vec3>& groundVerts, const std::vector<int>& groundTris,
               const std::vector<NavBox>& obstacles, const NavBuildSettings& settings = {});
    bool IsBuilt() const { return mesh_ != nullptr; }

    // The built mesh as bytes (our small header, the caller's key of the input it was built from, the
    // Detour tile), and back. Loading removes all agents; bad or truncated data logs one line and returns
    // false with the old mesh kept. Given an input key, a mesh saved with another key (built from other
    // input) is refused the same way, without a log line: the caller builds the mesh anew.
    std::vector<uint8_t> SaveMesh(uint64_t inputKey = 0) const;
    bool LoadMesh(const std::vector<uint8_t>& bytes, std::optional<uint64_t> inputKey = std::nullopt);
    bool SaveMeshFile(const std::string& path, uint64_t inputKey = 0) const;
    bool LoadMeshFile(const std::string& path, std::optional<uint64_t> inputKey = std::nullopt);

    // Adds an agent at the nearest mesh point; returns its id (never reused), or -1 when the point is
    // off the mesh or the crowd is full at its largest.
    int AddAgent(glm::vec3 position, const NavAgentParams& params = {});
    void RemoveAgent(int id);
    bool HasAgent(int id) const { return agents_.count(id) != 0; }
    int AgentCount() const { return static_cast<int>(agents_.size()); }

    // Plans a full path now. False (and nothing changes) when the target is off the mesh or cannot be
    // reached. A target within the stopping distance counts as arrived at once: no movement.
    bool SetDestination(int id, glm::vec3 target);
    // Drops the path and stops the agent dead where it stands.
    void ResetPath(int id);
    void SetSpeed(int id, float speed);
    void SetAcceleration(int id, float acceleration);
    void SetStoppingDistance(int id, float distance);
    // Teleports to the nearest mesh point and stops; a pending destination is re-planned from there.
    void Warp(int id, glm::vec3 position);

    glm::vec3 Position(int id) const;
    glm::vec3 Velocity(int id) const;
    glm::vec3 Destination(int id) const;  // the snapped target; the position when it has no path
    // True while the agent is heading for a destination it has not reached yet.
    bool HasPath(int id) const;
    // Length of the rest of the path along the mesh; 0 without a path.
    float RemainingDistance(int id) const;

    void Step(float dt);

    // Queries for the glue and for debug drawing.
    std::optional<glm::vec3> NearestPoint(glm::vec3 p) const;
    std::vector<glm::vec3> FindPath(glm::vec3 from, glm::vec3 to) const;  // corner points, empty if none
    std::vector<glm::vec3> MeshTriangles() const;                          // 3 points per triangle

private:
    struct Agent {
        int crowdIndex = -1;
        NavAgentParams params;
        bool hasPath = false;
        glm::vec3 destination{0.0f};
        // DistanceToGoal as the arrival check at the end of a step found it: the braking cap at the
        // start of the next step needs the same, unless the agent was moved or given a path in between.
        float goalDistance = 0.0f;
        bool goalDistanceKnown = false;
    };

    using CrowdPtr = std::unique_ptr<dtCrowd, void (*)(dtCrowd*)>;
    bool InitRuntime(const NavBuildSettings& settings);
    CrowdPtr MakeCrowd(int capacity) const;
    // Moves every agent into a crowd twice the size; false (nothing changed) at the largest size.
    bool GrowCrowd();
    void ClearAgents();
    Agent* Find(int id, const char* op);
    const Agent* Find(int id, const char* op) const;
    void ApplyParams(const Agent& agent);
    bool PlanPath(Agent& agent, glm::vec3 target);
    // A point on the mesh and its polygon: where a path to a target ends, or where a warp lands.
    struct Goal {
        std::optional<glm::vec3> point;  // none: off the mesh
        uint64_t ref = 0;                // the polygon at the point (a dtPolyRef); 0: none
    };
    Goal SnapToMesh(glm::vec3 p) const;
    const Goal& GoalFor(glm::vec3 target);  // SnapToMesh, kept for the last targets
    float DistanceToGoal(const Agent& agent) const;
    bool FartherThan(const Agent& agent, float reach) const;
    void StepOnce(float dt);

    NavBuildSettings settings_;
    std::unique_ptr<dtNavMesh, void (*)(dtNavMesh*)> mesh_;
    std::unique_ptr<dtNavMeshQuery, void (*)(dtNavMeshQuery*)> query_;
    CrowdPtr crowd_;
    int capacity_ = 0;  // agents the crowd holds
    std::unique_ptr<dtQueryFilter> filter_;
    std::map<int, Agent> agents_;  // ordered, so every pass over the agents runs in the same order
    // The same agents by id: each agent is asked for by id several times a frame (its position, speed,
    // velocity), and a walk down the tree is a chain of dependent loads. Map nodes never move.
    std::vector<Agent*> byId_;
    int nextId_ = 0;
    // The last targets' goals. Agents going back and forth are sent to the same few spots over and over
    // (thirteen of them in the game), and finding the goal's polygon twice within the snap distance
    // cost more than the path itself. Eight entries were too few for those thirteen.
    // A goal depends on the mesh and the target alone, so a target with the same bits gets the same
    // goal; a new mesh forgets them.
    struct GoalEntry {
        uint32_t bits[3] = {0, 0, 0};
        bool used = false;
        Goal goal;
    };
    std::array<GoalEntry, 32> goals_{};
    size_t nextGoal_ = 0;
};

}  // namespace engine
