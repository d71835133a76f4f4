#include "engine/nav/nav_world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/scratch_dir.h"

namespace engine {
namespace {

constexpr float kDt = 1.0f / 60.0f;

// The yard the crew works in: 40 x 40 of sand, a parked truck turned a little, and the building site.
const NavBox kTruck{{8.0f, 1.5f, -4.0f}, {1.5f, 1.5f, 4.0f}, 20.0f};
const NavBox kBuilding{{-8.0f, 5.0f, 4.0f}, {5.0f, 5.0f, 5.0f}, 0.0f};

struct Ground {
    std::vector<glm::vec3> verts;
    std::vector<int> tris;
};

Ground Yard(bool flipWinding = false) {
    Ground g;
    g.verts = {{-20, 0, -20}, {20, 0, -20}, {20, 0, 20}, {-20, 0, 20}};
    g.tris = flipWinding ? std::vector<int>{0, 1, 2, 0, 2, 3} : std::vector<int>{0, 2, 1, 0, 3, 2};
    return g;
}

bool BuildYard(NavWorld& world, const NavBuildSettings& settings = {}) {
    const Ground g = Yard();
    return world.Build(g.verts, g.tris, {kTruck, kBuilding}, settings);
}

// How far p lies outside the box footprint on the ground plane (negative inside).
float OutsideFootprint(const NavBox& box, glm::vec3 p) {
    const float a = glm::radians(box.yawDegrees);
    const glm::vec2 d(p.x - box.center.x, p.z - box.center.z);
    // Undo the glm yaw (which maps local +x to (cos, -sin) in x/z).
    const glm::vec2 local(d.x * std::cos(a) - d.y * std::sin(a), d.x * std::sin(a) + d.y * std::cos(a));
    const glm::vec2 q = glm::abs(local) - glm::vec2(box.halfExtents.x, box.halfExtents.z);
    const float outside = glm::length(glm::max(q, glm::vec2(0.0f)));
    return outside > 0.0f ? outside : std::max(q.x, q.y);
}

float Flat(glm::vec3 v) { return glm::length(glm::vec2(v.x, v.z)); }

TEST(NavBuild, YardWithObstaclesLeavesAMarginAroundEveryBox) {
    for (bool flip : {false, true}) {
        NavWorld world;
        const Ground g = Yard(flip);
        ASSERT_TRUE(world.Build(g.verts, g.tris, {kTruck, kBuilding}, {})) << "flip " << flip;
        const std::vector<glm::vec3> tris = world.MeshTriangles();
        ASSERT_GE(tris.size(), 3u);
        float area = 0.0f;
        for (size_t i = 0; i < tris.size(); i += 3) {
            area += 0.5f * std::abs(glm::cross(tris[i + 1] - tris[i], tris[i + 2] - tris[i]).y);
            const glm::vec3 centroid = (tris[i] + tris[i + 1] + tris[i + 2]) / 3.0f;
            for (const glm::vec3& p : {tris[i], tris[i + 1], tris[i + 2], centroid}) {
                // The mesh keeps about one agent radius (0.5) from each box; voxels cost a little.
                EXPECT_GT(OutsideFootprint(kTruck, p), 0.3f);
                EXPECT_GT(OutsideFootprint(kBuilding, p), 0.3f);
                EXPECT_LT(std::abs(p.y), 0.3f);
            }
        }
        // Ground shrunk by the radius at the yard edge, minus the inflated boxes.
        const float expected = 39.0f * 39.0f - 4.0f * 9.0f - 11.0f * 11.0f;
        EXPECT_NEAR(area, expected, 0.05f * expected);
    }
}

TEST(NavBuild, RejectsGroundItCannotUse) {
    struct Case {
        const char* name;
        std::vector<glm::vec3> verts;
        std::vector<int> tris;
        std::vector<NavBox> boxes;
    };
    const Ground yard = Yard();
    const std::vector<Case> cases = {
        {"no ground", {}, {}, {}},
        {"indices out of range", yard.verts, {0, 1, 7, -1, 2, 3}, {}},
        {"not finite", {{0, 0, 0}, {NAN, 0, 0}, {0, 0, 1}}, {0, 1, 2}, {}},
        {"vertical wall only", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, {0, 1, 2}, {}},
        {"all covered", yard.verts, yard.tris, {{{0, 1, 0}, {25, 1, 25}, 0}}},
    };
    for (const Case& c : cases) {
        NavWorld world;
        EXPECT_FALSE(world.Build(c.verts, c.tris, c.boxes, {})) << c.name;
        EXPECT_FALSE(world.IsBuilt()) << c.name;
        EXPECT_EQ(world.AddAgent({0, 0, 0}), -1) << c.name;
        world.Step(kDt);  // harmless without a mesh
    }
}

// Steps until the agent arrives or the time runs out; returns the seconds taken (or a big number).
template <typename EachStep>
float WalkUntilArrived(NavWorld& world, int id, float maxSeconds, EachStep&& eachStep) {
    for (int frame = 0; frame < static_cast<int>(maxSeconds / kDt); ++frame) {
        world.Step(kDt);
        eachStep();
        if (!world.HasPath(id)) return (frame + 1) * kDt;
    }
    return 1e9f;
}

TEST(NavAgent, ReachesDestinationAroundObstacles) {
    struct Route {
        const char* name;
        glm::vec3 from, to;
    };
    const Route routes[] = {
        {"through the truck", {14, 0, -4}, {2, 0, -4}},
        {"through the building", {-8, 0, -4}, {-8, 0, 12}},
        {"truck to building", {12, 0, -10}, {-2, 0, 4}},
    };
    NavWorld world;
    ASSERT_TRUE(BuildYard(world));
    for (const Route& r : routes) {
        const int id = world.AddAgent(r.from);
        ASSERT_GE(id, 0) << r.name;
        ASSERT_TRUE(world.SetDestination(id, r.to)) << r.name;
        EXPECT_TRUE(world.HasPath(id));
        const float planned = world.RemainingDistance(id);
        EXPECT_GT(planned, glm::distance(r.from, r.to) + 0.5f) << r.name << ": the path must go around";
        float closest = 1e9f;
        const float seconds = WalkUntilArrived(world, id, 30.0f, [&] {
            const glm::vec3 p = world.Position(id);
            closest = std::min({closest, OutsideFootprint(kTruck, p), OutsideFootprint(kBuilding, p)});
        });
        EXPECT_LT(seconds, planned / 4.0f + 2.0f) << r.name;
        EXPECT_LT(glm::distance(world.Position(id), r.to), 0.1f + 0.05f) << r.name;
        EXPECT_GT(closest, 0.3f) << r.name << ": walked into an obstacle";
        // Once arrived it settles and stays.
        for (int i = 0; i < 60; ++i) world.Step(kDt);
        EXPECT_LT(Flat(world.Velocity(id)), 1e-3f) << r.name;
        EXPECT_LT(glm::distance(world.Position(id), r.to), 0.2f) << r.name;
        world.RemoveAgent(id);
    }
}

TEST(NavAgent, DestinationAtItsOwnPositionOrResetPathMeansStandingStill) {
    NavWorld world;
    ASSERT_TRUE(BuildYard(world));
    const int still = world.AddAgent({0, 0, -12});
    ASSERT_TRUE(world.SetDestination(still, world.Position(still)));
    EXPECT_FALSE(world.HasPath(still));
    EXPECT_EQ(world.RemainingDistance(still), 0.0f);

    const int walker = world.AddAgent({-15, 0, -16});
    ASSERT_TRUE(world.SetDestination(walker, {15, 0, -16}));
    for (int i = 0; i < 60; ++i) world.Step(kDt);
    ASSERT_GT(Flat(world.Velocity(walker)), 2.0f);
    world.ResetPath(walker);
    EXPECT_FALSE(world.HasPath(walker));
    EXPECT_EQ(world.Velocity(walker), glm::vec3(0.0f));

    const glm::vec3 stillAt = world.Position(still), walkerAt = world.Position(walker);
    for (int i = 0; i < 120; ++i) {
        world.Step(kDt);
        ASSERT_EQ(world.Position(still), stillAt) << "frame " << i;
        ASSERT_EQ(world.Position(walker), walkerAt) << "frame " << i;
        ASSERT_EQ(world.Velocity(walker), glm::vec3(0.0f));
    }
}

// Only walkers steer round others: an agent that has arrived, or was stopped mid-walk to lay, stands its
// ground, and a walker headed straight through its spot goes round it on its own, without touching.
TEST(NavAgent, WalkersGoRoundStandingAgents) {
    for (bool stoppedMidWalk : {false, true}) {
        NavWorld world;
        ASSERT_TRUE(BuildYard(world));
        const int standing = world.AddAgent({-10, 0, -15});
        if (stoppedMidWalk) {
            ASSERT_TRUE(world.SetDestination(standing, {10, 0, -15}));
            for (int i = 0; i < 150; ++i) world.Step(kDt);
            world.ResetPath(standing);
        } else {
            ASSERT_TRUE(world.SetDestination(standing, {0, 0, -15}));
            ASSERT_LT(WalkUntilArrived(world, standing, 10.0f, [] {}), 10.0f);
        }
        for (int i = 0; i < 60; ++i) world.Step(kDt);  // leftover speed brakes out
        const glm::vec3 at = world.Position(standing);
        const glm::vec3 from = at + glm::vec3(8, 0, 0), to = at - glm::vec3(8, 0, 0);
        const int walker = world.AddAgent(from);
        ASSERT_TRUE(world.SetDestination(walker, to));
        float closest = 1e9f;
        for (int i = 0; i < 8 * 60; ++i) {
            world.Step(kDt);
            closest = std::min(closest, Flat(world.Position(walker) - world.Position(standing)));
        }
        // Radii 0.5 each: centres 1.0 apart touch.
        EXPECT_GT(closest, 1.0f) << "stopped mid-walk " << stoppedMidWalk;
        EXPECT_EQ(world.Position(standing), at) << "stopped mid-walk " << stoppedMidWalk;
        EXPECT_LT(glm::distance(world.Position(walker), to), 0.3f) << "stopped mid-walk " << stoppedMidWalk;
    }
}

// Walks the open strip along the south edge, recording speed, acceleration and step length.
struct Motion {
    float topSpeed = 0, topAccel = 0, topStep = 0, overshoot = 0;
    bool arrived = false;
};

Motion WalkStrip(float speed, float acceleration, float toX = 15.0f) {
    NavWorld world;
    EXPECT_TRUE(BuildYard(world));
    NavAgentParams params;
    params.speed = speed;
    params.acceleration = acceleration;
    const int id = world.AddAgent({-15, 0, -16}, params);
    EXPECT_TRUE(world.SetDestination(id, {toX, 0, -16}));
    Motion m;
    glm::vec3 lastPos = world.Position(id), lastVel = world.Velocity(id);
    for (int i = 0; i < 40 * 60; ++i) {
        world.Step(kDt);
        const glm::vec3 p = world.Position(id), v = world.Velocity(id);
        m.topSpeed = std::max(m.topSpeed, Flat(v));
        m.topAccel = std::max(m.topAccel, Flat(v - lastVel) / kDt);
        m.topStep = std::max(m.topStep, Flat(p - lastPos) / kDt);
        m.overshoot = std::max(m.overshoot, p.x - toX);
        lastPos = p;
        lastVel = v;
        if (!world.HasPath(id) && Flat(v) < 1e-3f) {
            m.arrived = true;
            break;
        }
    }
    return m;
}

TEST(NavAgent, SpeedAndAccelerationAreLimits) {
    struct Case {
        float speed, acceleration;
    };
    for (const Case c : {Case{1.0f, 8.0f}, Case{2.5f, 8.0f}, Case{6.0f, 8.0f}, Case{4.0f, 2.0f}, Case{4.0f, 30.0f}}) {
        const Motion m = WalkStrip(c.speed, c.acceleration);
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " acceleration " << c.acceleration);
        EXPECT_TRUE(m.arrived);
        EXPECT_LE(m.topSpeed, c.speed * 1.001f);
        EXPECT_LE(m.topStep, c.speed * 1.01f);
        EXPECT_GT(m.topSpeed, c.speed * 0.95f) << "should get up to speed on a 30 unit strip";
        EXPECT_LE(m.topAccel, c.acceleration * 1.01f);
        // Braking starts early enough to stop at the destination even with a weak brake.
        EXPECT_LT(m.overshoot, 0.05f);
    }
}

TEST(NavAgent, ZeroAccelerationNeverStartsARestingAgent) {
    struct Case {
        float speed, acceleration;
    };
    for (const Case c : {Case{4.0f, 0.0f}, Case{0.0f, 0.0f}, Case{0.0f, 8.0f}}) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " acceleration " << c.acceleration);
        NavWorld world;
        ASSERT_TRUE(BuildYard(world));
        NavAgentParams params;
        params.speed = c.speed;
        params.acceleration = c.acceleration;
        const int id = world.AddAgent({-15, 0, -16}, params);
        ASSERT_TRUE(world.SetDestination(id, {15, 0, -16}));
        const glm::vec3 start = world.Position(id);
        for (int i = 0; i < 180; ++i) world.Step(kDt);
        EXPECT_EQ(world.Position(id), start);
        EXPECT_EQ(world.Velocity(id), glm::vec3(0.0f));
    }
}

// A moving agent given no acceleration keeps the velocity it has (nothing to change it with), unless its
// top speed is 0: then it stands where it is at once, brake or no brake, instead of gliding on.
TEST(NavAgent, ZeroAccelerationFreezesTheVelocityAndZeroSpeedStopsAtOnce) {
    struct Case {
        float speed, acceleration;
        bool stands;
    };
    for (const Case c : {Case{8.0f, 0.0f, false}, Case{0.0f, 0.0f, true}, Case{0.0f, 8.0f, true}}) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " acceleration " << c.acceleration);
        NavWorld world;
        ASSERT_TRUE(BuildYard(world));
        const int id = world.AddAgent({-15, 0, -16});
        ASSERT_TRUE(world.SetDestination(id, {15, 0, -16}));
        for (int i = 0; i < 60; ++i) world.Step(kDt);
        world.SetAcceleration(id, c.acceleration);
        world.SetSpeed(id, c.speed);
        const glm::vec3 v = world.Velocity(id);
        ASSERT_GT(Flat(v), 1.0f);
        world.Step(kDt);
        const glm::vec3 at = world.Position(id);
        for (int i = 0; i < 30; ++i) world.Step(kDt);
        if (c.stands) {
            EXPECT_EQ(world.Velocity(id), glm::vec3(0.0f));
            EXPECT_LT(Flat(world.Position(id) - at), 1e-4f) << "glided on with a top speed of 0";
        } else {
            EXPECT_EQ(world.Velocity(id), v);
        }
    }
}

TEST(NavAgent, CrossingAgentsDoNotOverlap) {
    struct Case {
        const char* name;
        glm::vec3 aFrom, aTo, bFrom, bTo;
    };
    const Case cases[] = {
        {"head on", {-8, 0, -15}, {8, 0, -15}, {8, 0, -15}, {-8, 0, -15}},
        {"right angle", {-6, 0, -14}, {6, 0, -14}, {0, 0, -19}, {0, 0, -8}},
        {"same goal", {-6, 0, -15}, {0, 0, -15}, {6, 0, -15}, {0, 0, -15}},
    };
    for (const Case& c : cases) {
        NavWorld world;
        ASSERT_TRUE(BuildYard(world));
        const int a = world.AddAgent(c.aFrom), b = world.AddAgent(c.bFrom);
        ASSERT_TRUE(world.SetDestination(a, c.aTo));
        ASSERT_TRUE(world.SetDestination(b, c.bTo));
        float closest = 1e9f;
        for (int i = 0; i < 15 * 60; ++i) {
            world.Step(kDt);
            closest = std::min(closest, Flat(world.Position(a) - world.Position(b)));
        }
        // Radii 0.5 each: centres 1.0 apart touch; contact resolution is soft, so allow a sliver. Without
        // avoidance head-on walkers meet and stall there, which the arrival checks catch.
        EXPECT_GT(closest, 0.95f) << c.name;
        if (std::string(c.name) != "same goal") {
            EXPECT_LT(glm::distance(world.Position(a), c.aTo), 0.3f) << c.name;
            EXPECT_LT(glm::distance(world.Position(b), c.bTo), 0.3f) << c.name;
        }
    }
}

TEST(NavAgent, OffMeshTargetsSnapOrFail) {
    NavWorld world;
    ASSERT_TRUE(BuildYard(world));
    const int id = world.AddAgent({0, 0, -12});
    ASSERT_GE(id, 0);
    // Inside the building: snaps to its edge, which is the spot a worker lays bricks from.
    ASSERT_TRUE(world.SetDestination(id, {-8, 0, -0.5f}));
    const glm::vec3 goal = world.Destination(id);
    EXPECT_GT(OutsideFootprint(kBuilding, goal), 0.3f);
    EXPECT_LT(OutsideFootprint(kBuilding, goal), 1.0f);
    WalkUntilArrived(world, id, 20.0f, [] {});
    EXPECT_LT(glm::distance(world.Position(id), goal), 0.2f);

    // Far outside the yard: no path, and the agent keeps what it had.
    for (int i = 0; i < 60; ++i) world.Step(kDt);  // let the last bit of braking finish
    const glm::vec3 before = world.Position(id);
    EXPECT_FALSE(world.SetDestination(id, {100, 0, 100}));
    EXPECT_FALSE(world.SetDestination(id, {NAN, 0, 0}));
    EXPECT_FALSE(world.HasPath(id));
    EXPECT_EQ(world.AddAgent({100, 0, 0}), -1);
    world.Step(kDt);
    EXPECT_EQ(world.Position(id), before);

    // Stale ids are harmless.
    world.RemoveAgent(id);
    EXPECT_FALSE(world.SetDestination(id, {0, 0, 0}));
    EXPECT_EQ(world.Position(id), glm::vec3(0.0f));
    world.RemoveAgent(id);
    EXPECT_EQ(world.AgentCount(), 0);
}

// Goals are kept per target: the same target sent again, after others have pushed it out, and on a new
// mesh, must end where the mesh's own nearest point is, and a target off the mesh stays refused.
TEST(NavAgent, TargetsSentAgainEndOnTheMeshsOwnGoal) {
    NavWorld world;
    ASSERT_TRUE(BuildYard(world));
    const int id = world.AddAgent({0, 0, -12});
    ASSERT_GE(id, 0);
    const glm::vec3 inBuilding{-8, 0, -0.5f};
    std::vector<glm::vec3> targets{inBuilding};
    for (int i = 0; i < 11; ++i) targets.push_back({-15.0f + 3.0f * float(i), 0.0f, 15.0f - float(i)});
    for (int round = 0; round < 2; ++round)
        for (const glm::vec3& t : targets) {
            ASSERT_TRUE(world.SetDestination(id, t)) << t.x << " " << t.z;
            const std::optional<glm::vec3> nearest = world.NearestPoint(t);
            ASSERT_TRUE(nearest);
            ASSERT_EQ(world.Destination(id), *nearest) << "round " << round << ": " << t.x << " " << t.z;
            ASSERT_FALSE(world.SetDestination(id, {100, 0, 100})) << "round " << round;
        }
    ASSERT_TRUE(world.SetDestination(id, inBuilding));
    const glm::vec3 edge = world.Destination(id);
    EXPECT_GT(OutsideFootprint(kBuilding, edge), 0.3f);

    // The building gone: the same target now lies on the mesh, and the goal is the target itself.
    const Ground g = Yard();
    ASSERT_TRUE(world.Build(g.verts, g.tris, {kTruck}, {}));
    const int again = world.AddAgent({0, 0, -12});
    ASSERT_GE(again, 0);
    ASSERT_TRUE(world.SetDestination(again, inBuilding));
    EXPECT_LT(Flat(world.Destination(again) - inBuilding), 0.01f);
    EXPECT_NE(world.Destination(again), edge);
}

TEST(NavAgent, IdsStayTheirsWhenOthersGoAndReadAsGoneAfterARebuild) {
    NavWorld world;
    ASSERT_TRUE(BuildYard(world));
    const int a = world.AddAgent({-15, 0, -16});
    const int b = world.AddAgent({15, 0, -16});
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const glm::vec3 bAt = world.Position(b);
    world.RemoveAgent(a);
    // The other one is still itself; the removed one, ids never given and negative ones read as gone.
    EXPECT_EQ(world.Position(b), bAt);
    EXPECT_TRUE(world.SetDestination(b, {15, 0, 15}));
    for (int id : {a, b + 1, b + 1000, -1}) {
        EXPECT_FALSE(world.SetDestination(id, {0, 0, 0})) << id;
        EXPECT_EQ(world.Position(id), glm::vec3(0.0f)) << id;
    }
    // A new mesh drops every agent, and the next ones get ids of their own.
    ASSERT_TRUE(BuildYard(world));
    EXPECT_EQ(world.AgentCount(), 0);
    const int c = world.AddAgent({0, 0, 15});
    const int d = world.AddAgent({0, 0, -15});
    ASSERT_GE(c, 0);
    ASSERT_GE(d, 0);
    EXPECT_NE(c, b);
    EXPECT_NE(d, b);
    EXPECT_FALSE(world.SetDestination(b, {0, 0, 0}));
    EXPECT_EQ(world.Position(b), glm::vec3(0.0f));
    EXPECT_LT(glm::distance(world.Position(c), glm::vec3(0, 0, 15)), 0.2f);
    EXPECT_LT(glm::distance(world.Position(d), glm::vec3(0, 0, -15)), 0.2f);
}

TEST(NavAgent, WarpTeleportsAndKeepsTheErrand) {
    NavWorld world;
    ASSERT_TRUE(BuildYard(world));
    const int id = world.AddAgent({-15, 0, -16});
    ASSERT_TRUE(world.SetDestination(id, {15, 0, -16}));
    for (int i = 0; i < 60; ++i) world.Step(kDt);
    world.Warp(id, {0, 0, 15});
    EXPECT_LT(glm::distance(world.Position(id), glm::vec3(0, 0, 15)), 0.01f);
    EXPECT_EQ(world.Velocity(id), glm::vec3(0.0f));
    EXPECT_TRUE(world.HasPath(id));
    WalkUntilArrived(world, id, 30.0f, [] {});
    EXPECT_LT(glm::distance(world.Position(id), glm::vec3(15, 0, -16)), 0.2f);
}

// Twelve workers shuttling between truck and building, then forty milling about: all must stay on the
// mesh, out of the boxes, and two runs must agree to the bit.
std::vector<glm::vec3> Shuttle(int agents, int frames) {
    NavWorld world;
    EXPECT_TRUE(BuildYard(world));
    std::vector<int> ids;
    std::vector<glm::vec3> spots = {{11, 0, -4}, {-2, 0, 4}, {-8, 0, -2}, {5, 0, -9}, {-14, 0, 10}, {12, 0, 12}};
    for (int i = 0; i < agents; ++i) {
        const glm::vec3 start(-18.0f + 1.5f * static_cast<float>(i % 24), 0.0f, i < 24 ? -18.0f : 17.5f);
        ids.push_back(world.AddAgent(start));
        EXPECT_GE(ids.back(), 0);
        EXPECT_TRUE(world.SetDestination(ids.back(), spots[i % spots.size()]));
    }
    std::vector<glm::vec3> trace;
    for (int f = 0; f < frames; ++f) {
        world.Step(f % 3 == 0 ? kDt : 0.5f * kDt);  // uneven frames, as on a phone
        for (size_t i = 0; i < ids.size(); ++i) {
            const glm::vec3 p = world.Position(ids[i]);
            if (!world.HasPath(ids[i])) world.SetDestination(ids[i], spots[(i + f) % spots.size()]);
            EXPECT_GT(OutsideFootprint(kTruck, p), 0.25f) << "frame " << f << ", agent " << i;
            EXPECT_GT(OutsideFootprint(kBuilding, p), 0.25f) << "frame " << f << ", agent " << i;
            EXPECT_LE(std::max(std::abs(p.x), std::abs(p.z)), 19.75f) << "frame " << f << ", agent " << i;
        }
        if (::testing::Test::HasFailure()) return {};  // the first frame that broke a rule says it all
    }
    for (int id : ids) trace.push_back(world.Position(id));
    return trace;
}

TEST(NavCrowd, ManyAgentsStayOnTheMeshAndRepeatExactly) {
    for (int agents : {12, 40}) {
        const std::vector<glm::vec3> first = Shuttle(agents, 1200);
        ASSERT_EQ(first.size(), static_cast<size_t>(agents));
        const std::vector<glm::vec3> second = Shuttle(agents, 1200);
        EXPECT_EQ(first, second) << agents << " agents";
    }
}

// A crowd made for a few agents takes as many as come: it doubles when full, and the agents already
// walking carry on where they were, as fast as they were, to where they were going.
TEST(NavCrowd, AFullCrowdGrowsAndNobodyStopsOrLosesItsErrand) {
    NavWorld world;
    NavBuildSettings settings;
    settings.maxAgents = 4;
    ASSERT_TRUE(BuildYard(world, settings));
    // Two rows of agents, clear of each other and of the boxes, each walking five units down its lane.
    std::vector<int> ids;
    std::vector<glm::vec3> starts, goals;
    auto add = [&](int n) {
        for (int i = 0; i < n; ++i) {
            const int k = int(ids.size());
            starts.push_back({-18.0f + 1.5f * float(k % 24), 0.0f, k < 24 ? 18.0f : -10.0f});
            goals.push_back(starts.back() - glm::vec3(0, 0, 5));
            ids.push_back(world.AddAgent(starts.back()));
            ASSERT_GE(ids.back(), 0) << "agent " << k;
            ASSERT_TRUE(world.SetDestination(ids.back(), goals.back()));
        }
    };
    add(4);
    for (int f = 0; f < 30; ++f) world.Step(kDt);
    std::vector<glm::vec3> at, speed;
    for (int id : ids) at.push_back(world.Position(id)), speed.push_back(world.Velocity(id));
    add(36);  // grows to 8, 16, 32, 64
    for (size_t i = 0; i < at.size(); ++i) {
        EXPECT_EQ(world.Position(ids[i]), at[i]) << i;
        EXPECT_EQ(world.Velocity(ids[i]), speed[i]) << i;
        EXPECT_TRUE(world.HasPath(ids[i])) << i;
        EXPECT_LT(Flat(world.Destination(ids[i]) - goals[i]), 0.1f) << i;
    }
    for (int f = 0; f < 180; ++f) world.Step(kDt);
    EXPECT_EQ(world.AgentCount(), 40);
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_LT(Flat(world.Position(ids[i]) - goals[i]), 0.5f) << "agent " << i << " did not arrive";
}

TEST(NavMeshFile, SavedMeshLoadsBackAndDamagedOrStaleOnesAreRefused) {
    NavWorld built;
    ASSERT_TRUE(BuildYard(built));
    const std::vector<uint8_t> bytes = built.SaveMesh();
    ASSERT_GT(bytes.size(), 100u);
    const glm::vec3 from(14, 0, -4), to(-8, 0, -12);
    const std::vector<glm::vec3> path = built.FindPath(from, to);
    ASSERT_GE(path.size(), 3u);

    NavWorld loaded;
    ASSERT_TRUE(loaded.LoadMesh(bytes));
    EXPECT_EQ(loaded.FindPath(from, to), path);
    EXPECT_EQ(loaded.SaveMesh(), bytes);

    const test_support::ScratchDir dir("nav");
    const std::string file = (dir / "yard.bin").string();
    ASSERT_TRUE(built.SaveMeshFile(file));
    NavWorld fromFile;
    ASSERT_TRUE(fromFile.LoadMeshFile(file));
    EXPECT_EQ(fromFile.FindPath(from, to), path);
    std::remove(file.c_str());
    EXPECT_FALSE(fromFile.LoadMeshFile(file));

    // A mesh baked from other input is refused like a damaged one; from the same input it loads.
    const std::vector<uint8_t> baked = built.SaveMesh(0xBA6Eu);
    EXPECT_TRUE(NavWorld().LoadMesh(baked, 0xBA6Eu));
    EXPECT_FALSE(loaded.LoadMesh(baked, 0xBA6Fu));
    EXPECT_EQ(loaded.FindPath(from, to), path);

    std::vector<uint8_t> flipped = bytes;
    flipped[bytes.size() / 2] ^= 0x40;
    std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 7);
    std::vector<uint8_t> header(bytes.begin(), bytes.begin() + 10);
    for (const auto& bad : {flipped, truncated, header, std::vector<uint8_t>{}}) {
        EXPECT_FALSE(loaded.LoadMesh(bad));
        EXPECT_EQ(loaded.FindPath(from, to), path) << "the old mesh stays in use";
    }
}

}  // namespace
}  // namespace engine
