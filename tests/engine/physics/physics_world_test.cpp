#include "engine/physics/physics_world.h"

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "tests/engine/physics/shapes.h"

namespace engine {
namespace {

constexpr float kPi = 3.14159265f;
const glm::quat kIdentity{1.0f, 0.0f, 0.0f, 0.0f};

using test::Box;
using test::Capsule;
using test::Sphere;

using Events = std::vector<std::tuple<bool, ColliderKey, ColliderKey>>;

Events StepEvents(PhysicsWorld& world) {
    std::vector<TriggerEvent> out;
    world.Step(out);
    Events e;
    for (const TriggerEvent& t : out) {
        e.emplace_back(t.enter, t.a, t.b);
    }
    return e;
}

void Place(PhysicsWorld& world, ColliderKey key, glm::vec3 pos, glm::quat rot = kIdentity) {
    world.SetPose(key, pos, rot, glm::vec3(1.0f));
}

const bool kEnter = true;
const bool kLeave = false;

// A moving collider of each shape walks through a static trigger: one enter, one leave, nothing between.
TEST(PhysicsWorld, EnterAndLeaveOncePerPass) {
    const std::pair<std::string, ColliderShape> walkers[] = {
        {"sphere", Sphere(0.3f)}, {"capsule", Capsule(0.3f, 1.8f)}, {"box", Box({0.3f, 0.9f, 0.3f})}};
    for (const auto& [name, shape] : walkers) {
        PhysicsWorld world;
        world.Add(900, Box({1.0f, 1.0f, 1.0f}), true, false);
        world.SetPose(900, {0, 0, 0}, glm::angleAxis(0.3f, glm::vec3(0, 1, 0)), {2, 1, 1});
        world.Add(7, shape, false, true);
        std::vector<int> enterSteps;
        std::vector<int> leaveSteps;
        for (int step = 0; step <= 60; ++step) {
            Place(world, 7, {-6.0f + 0.2f * step, 0.0f, 0.0f});
            for (auto [enter, a, b] : StepEvents(world)) {
                EXPECT_EQ(a, 900u) << name;
                EXPECT_EQ(b, 7u) << name;
                (enter ? enterSteps : leaveSteps).push_back(step);
            }
        }
        ASSERT_EQ(enterSteps.size(), 1u) << name;
        ASSERT_EQ(leaveSteps.size(), 1u) << name;
        EXPECT_LT(enterSteps[0], 30) << name;
        EXPECT_GT(leaveSteps[0], 30) << name;
    }
}

// Two overlapping colliders with keys 1 and 2 under every mix of trigger/moving flags.
TEST(PhysicsWorld, PairRulesAndOrientation) {
    struct Flags {
        bool trigger;
        bool moving;
    };
    const Flags movingTrigger{true, true}, staticTrigger{true, false}, movingSolid{false, true}, staticSolid{false, false};
    struct Case {
        std::string name;
        Flags one;
        Flags two;
        ColliderKey expectedA;  // 0: no pair
    };
    const Case cases[] = {
        {"two moving triggers: smaller key is a", movingTrigger, movingTrigger, 1},
        {"static trigger, moving trigger", staticTrigger, movingTrigger, 1},
        {"moving trigger, static trigger", movingTrigger, staticTrigger, 2},
        {"static trigger, moving solid", staticTrigger, movingSolid, 1},
        {"moving solid, static trigger", movingSolid, staticTrigger, 2},
        {"moving trigger, moving solid", movingTrigger, movingSolid, 1},
        {"moving solid, moving trigger", movingSolid, movingTrigger, 2},
        {"two static triggers", staticTrigger, staticTrigger, 0},
        {"static trigger, static solid", staticTrigger, staticSolid, 0},
        {"moving trigger, static solid", movingTrigger, staticSolid, 0},
        {"two moving solids", movingSolid, movingSolid, 0},
        {"moving solid, static solid", movingSolid, staticSolid, 0},
        {"two static solids", staticSolid, staticSolid, 0},
    };
    for (const Case& c : cases) {
        PhysicsWorld world;
        world.Add(1, Box({1, 1, 1}), c.one.trigger, c.one.moving);
        world.Add(2, Sphere(0.5f), c.two.trigger, c.two.moving);
        Place(world, 2, {0.5f, 0.5f, 0.0f});
        Events first = StepEvents(world);
        Place(world, 2, {5.0f, 0.0f, 0.0f});
        Events second = StepEvents(world);
        if (c.expectedA == 0) {
            EXPECT_TRUE(first.empty() && second.empty()) << c.name;
        } else {
            ColliderKey b = 3 - c.expectedA;
            EXPECT_EQ(first, (Events{{kEnter, c.expectedA, b}})) << c.name;
            EXPECT_EQ(second, (Events{{kLeave, c.expectedA, b}})) << c.name;
        }
    }
}

// The trigger box is turned 45 degrees; a point inside its bounding box but outside the box itself
// must not enter.
TEST(PhysicsWorld, RotatedBoxUsesItsRealShape) {
    PhysicsWorld world;
    world.Add(50, Box({1, 1, 1}), true, false);
    Place(world, 50, {0, 0, 0}, glm::angleAxis(kPi / 4, glm::vec3(0, 1, 0)));
    world.Add(60, Sphere(0.05f), false, true);
    Place(world, 60, {1.2f, 0.0f, 1.2f});  // inside the 1.41 bounding square, outside the diamond
    EXPECT_TRUE(StepEvents(world).empty());
    Place(world, 60, {1.3f, 0.0f, 0.0f});  // inside the diamond's corner along x
    EXPECT_EQ(StepEvents(world), (Events{{kEnter, 50, 60}}));
    // A turned and stretched moving box reaches in from far away along its long side.
    world.Add(61, Box({0.1f, 0.1f, 0.1f}), false, true);
    world.SetPose(61, {0, 0, 4.0f}, glm::angleAxis(kPi / 2, glm::vec3(0, 1, 0)), {30, 1, 1});
    EXPECT_EQ(StepEvents(world), (Events{{kEnter, 50, 61}}));
}

TEST(PhysicsWorld, RemoveAndDisableAreSilentAndReenableEnters) {
    PhysicsWorld world;
    world.Add(10, Box({2, 2, 2}), true, false);   // a drop zone
    world.Add(11, Box({2, 2, 2}), true, false);   // a second zone overlapping the first
    Place(world, 11, {1, 0, 0});
    world.Add(20, Sphere(0.3f), false, true);     // worker
    world.Add(21, Sphere(0.3f), false, true);     // brick
    EXPECT_EQ(StepEvents(world),
              (Events{{kEnter, 10, 20}, {kEnter, 10, 21}, {kEnter, 11, 20}, {kEnter, 11, 21}}));

    // 1. Removing the brick inside reports nothing, and the worker's pairs carry on.
    world.Remove(21);
    EXPECT_TRUE(StepEvents(world).empty());
    EXPECT_EQ(world.OverlapCount(), 2u);

    // 2. Disabling the worker inside reports nothing; moving it while disabled reports nothing.
    world.SetEnabled(20, false);
    EXPECT_TRUE(StepEvents(world).empty());
    Place(world, 20, {0.5f, 0, 0});
    EXPECT_TRUE(StepEvents(world).empty());

    // 3. Enabling it again inside is a new enter.
    world.SetEnabled(20, true);
    EXPECT_EQ(StepEvents(world), (Events{{kEnter, 10, 20}, {kEnter, 11, 20}}));

    // 4. Disabling a volume drops its pairs silently; enabling it again enters again.
    world.SetEnabled(10, false);
    EXPECT_TRUE(StepEvents(world).empty());
    world.SetEnabled(10, true);
    EXPECT_EQ(StepEvents(world), (Events{{kEnter, 10, 20}}));

    // 5. Disable and enable between two Steps is still a fresh enter, never a leave.
    world.SetEnabled(20, false);
    world.SetEnabled(20, true);
    EXPECT_EQ(StepEvents(world), (Events{{kEnter, 10, 20}, {kEnter, 11, 20}}));

    // 6. A removed key can come back and enters anew; leaving then reports once per volume.
    world.Add(21, Sphere(0.3f), false, true);
    EXPECT_EQ(StepEvents(world), (Events{{kEnter, 10, 21}, {kEnter, 11, 21}}));
    Place(world, 21, {10, 0, 0});
    Place(world, 20, {10, 0, 0});
    EXPECT_EQ(StepEvents(world),
              (Events{{kLeave, 10, 20}, {kLeave, 10, 21}, {kLeave, 11, 20}, {kLeave, 11, 21}}));
}

// A carried brick becomes a trigger once laid: it still touches the side-wall trigger (now as a
// moving trigger against a static one), starts touching the worker, and never pairs with the static
// brick colliders of the wall.
TEST(PhysicsWorld, BrickSwitchedToTriggerKeepsItsPairs) {
    const ColliderKey wall = 100, wallBrick = 101, brick = 200, worker = 300;
    PhysicsWorld world;
    world.Add(wall, Box({2, 1, 0.2f}), true, false);
    world.Add(wallBrick, Box({0.2f, 0.1f, 0.1f}), false, false);
    Place(world, wallBrick, {0.3f, 0, 0});
    world.Add(brick, Box({0.2f, 0.1f, 0.1f}), false, true);
    world.Add(worker, Capsule(0.3f, 1.8f), false, true);
    Place(world, brick, {3, 0, 0});
    Place(world, worker, {3.3f, 0, 0});
    EXPECT_TRUE(StepEvents(world).empty());  // both solid and moving: no pair

    Place(world, brick, {0.2f, 0.05f, 0});
    Place(world, worker, {0.2f, 0, 0.45f});
    EXPECT_EQ(StepEvents(world), (Events{{kEnter, wall, brick}, {kEnter, wall, worker}}));

    // Becoming a trigger keeps the wall pair and adds the worker, with the brick as the volume.
    world.SetTrigger(brick, true);
    Place(world, worker, {0.2f, 0, 0.35f});
    EXPECT_EQ(StepEvents(world), (Events{{kEnter, brick, worker}}));

    // The wall stops being a trigger: its pairs end with a leave.
    world.SetTrigger(wall, false);
    EXPECT_EQ(StepEvents(world), (Events{{kLeave, wall, brick}, {kLeave, wall, worker}}));

    // Two moving triggers keep the orientation they entered with when one stops being a trigger.
    world.SetTrigger(worker, true);
    world.SetTrigger(brick, false);
    EXPECT_TRUE(StepEvents(world).empty());
    Place(world, worker, {5, 0, 0});
    EXPECT_EQ(StepEvents(world), (Events{{kLeave, brick, worker}}));
}

TEST(PhysicsWorld, StaticChangesRebin) {
    PhysicsWorld world(0.5f);
    world.Add(1, Box({0.5f, 0.5f, 0.5f}), true, false);
    world.Add(2, Sphere(0.2f), false, true);
    Place(world, 2, {20, 0, 0});
    EXPECT_TRUE(StepEvents(world).empty());
    Place(world, 1, {20, 0.5f, 0});
    EXPECT_EQ(StepEvents(world), (Events{{kEnter, 1, 2}}));
    Place(world, 1, {-20, 10, 0});
    EXPECT_EQ(StepEvents(world), (Events{{kLeave, 1, 2}}));
    // A static solid under the sphere turned into a trigger joins the grid and enters.
    world.Add(5, Box({1, 1, 1}), false, false);
    Place(world, 5, {20, 0, 0});
    EXPECT_TRUE(StepEvents(world).empty());
    world.SetTrigger(5, true);
    EXPECT_EQ(StepEvents(world), (Events{{kEnter, 5, 2}}));
    world.Remove(5);
    // Oversized volumes (far more cells than the grid bins) still meet everyone.
    world.Add(3, Box({400, 1, 400}), true, false);
    world.Add(4, Capsule(0.5f, 300.0f), false, true);
    world.SetPose(4, {-100, 0, 0}, glm::angleAxis(kPi / 2, glm::vec3(0, 0, 1)), glm::vec3(1));
    EXPECT_EQ(StepEvents(world), (Events{{kEnter, 3, 2}, {kEnter, 3, 4}}));
    // Two oversized moving colliders meet once.
    ColliderShape ball = Sphere(50.0f);
    world.Add(6, ball, true, true);
    EXPECT_EQ(StepEvents(world),
              (Events{{kEnter, 1, 6}, {kEnter, 3, 6}, {kEnter, 6, 2}, {kEnter, 6, 4}}));
}

TEST(PhysicsWorld, BadInputIsIgnored) {
    PhysicsWorld world(-1.0f);
    world.Remove(5);
    world.SetPose(5, {0, 0, 0}, kIdentity, {1, 1, 1});
    world.SetTrigger(5, true);
    world.SetEnabled(5, false);
    world.Add(1, Box({1, 1, 1}), true, false);
    world.Add(2, Sphere(0.5f), false, true);
    world.SetPose(2, {NAN, 0, 0}, kIdentity, {1, 1, 1});  // ignored: stays at the origin
    world.SetPose(2, {1e30f, 0, 0}, kIdentity, {1, 1, 1});
    EXPECT_TRUE(StepEvents(world).empty());
    world.Add(2, Sphere(0.5f), false, true);  // a repeated key replaces the collider
    EXPECT_EQ(world.ColliderCount(), 2u);
    EXPECT_EQ(StepEvents(world), (Events{{kEnter, 1, 2}}));
}

// Brute-force model of the same rules: every moving collider against every other collider.
class ReferenceWorld {
public:
    struct Entry {
        WorldShape shape;
        bool trigger;
        bool moving;
        bool listens = true;
        bool enabled = true;
        bool parked = false;
    };
    std::map<ColliderKey, Entry> colliders;

    void Drop(ColliderKey key) {
        for (auto it = pairs_.begin(); it != pairs_.end();) {
            it = (it->first.first == key || it->first.second == key) ? pairs_.erase(it) : std::next(it);
        }
    }

    Events Step() {
        std::map<std::pair<ColliderKey, ColliderKey>, std::pair<ColliderKey, ColliderKey>> now;
        // Every pair needs a moving side, so moving x every other collider covers all pairs.
        for (const auto& [kx, x] : colliders) {
            if (!x.moving || !x.enabled || x.parked) {
                continue;
            }
            for (const auto& [ky, y] : colliders) {
                if (kx == ky || !y.enabled || y.parked || (y.moving && ky < kx) || !(x.listens || y.listens)) {
                    continue;
                }
                bool xa = x.trigger && y.moving;
                bool ya = y.trigger && x.moving;
                if ((xa || ya) && ShapesOverlap(x.shape, y.shape)) {
                    bool aIsX = xa && ya ? kx < ky : xa;
                    now[{std::min(kx, ky), std::max(kx, ky)}] = aIsX ? std::pair{kx, ky} : std::pair{ky, kx};
                }
            }
        }
        Events leaves;
        Events enters;
        for (const auto& [ids, ab] : pairs_) {
            if (now.count(ids) == 0) {
                leaves.emplace_back(kLeave, ab.first, ab.second);
            }
        }
        for (auto& [ids, ab] : now) {
            auto old = pairs_.find(ids);
            if (old == pairs_.end()) {
                enters.emplace_back(kEnter, ab.first, ab.second);
            } else {
                ab = old->second;
            }
        }
        pairs_ = now;
        std::sort(leaves.begin(), leaves.end());
        std::sort(enters.begin(), enters.end());
        leaves.insert(leaves.end(), enters.begin(), enters.end());
        return leaves;
    }

    // What NearbyListeners must report, sorted.
    std::vector<std::tuple<float, float, float, bool>> Listeners(const Aabb& box, bool forTrigger) const {
        std::vector<std::tuple<float, float, float, bool>> out;
        for (const auto& [k, c] : colliders) {
            const Aabb b = ComputeAabb(c.shape);
            if (c.enabled && !c.parked && c.listens && (c.trigger || (forTrigger && c.moving)) && AabbsOverlap(box, b)) {
                out.emplace_back(b.min.x, b.min.y, b.max.z, c.trigger);
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::map<std::pair<ColliderKey, ColliderKey>, std::pair<ColliderKey, ColliderKey>> pairs_;
};

// 5,000 static boxes (some triggers, a few huge) and 30 moving colliders wander for 80 Steps with flag
// changes, disables, a remove and an add in the freed place, and static moves; every Step's events must match brute force exactly. Half
// of everything is silent (no listener), and silent movers are parked and brought back now and then;
// the listeners near a random box must match too.
// Then a crowd of 160 movers in a smaller yard, every other one a trigger, and no statics: many moving
// triggers of both kinds.
TEST(PhysicsWorld, LargeSceneMatchesBruteForce) {
    struct Scene {
        int statics, movers, triggerEvery;
        float yard;  // where the movers start
    };
    for (const Scene scene : {Scene{5000, 30, 4, 30.0f}, Scene{0, 160, 2, 14.0f}})
    for (float cellSize : {0.25f, 1.0f, 4.0f}) {
        std::mt19937 rng(77);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        auto rand3 = [&](float lo, float hi) {
            return glm::vec3(lo + (hi - lo) * unit(rng), lo + (hi - lo) * unit(rng), lo + (hi - lo) * unit(rng));
        };
        auto randRot = [&] { return glm::normalize(glm::quat(unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) - 0.5f)); };
        PhysicsWorld world(cellSize);
        ReferenceWorld ref;
        struct Pose {
            ColliderShape shape;
            glm::vec3 pos;
            glm::quat rot;
            glm::vec3 scale;
        };
        std::map<ColliderKey, Pose> poses;
        auto add = [&](ColliderKey key, ColliderShape shape, bool trigger, bool moving, glm::vec3 pos, glm::quat rot,
                       glm::vec3 scale, bool listens) {
            world.Add(key, shape, trigger, moving, listens);
            world.SetPose(key, pos, rot, scale);
            ref.colliders[key] = {MakeWorldShape(shape, pos, rot, scale), trigger, moving, listens};
            poses[key] = {shape, pos, rot, scale};
        };
        auto pose = [&](ColliderKey key, glm::vec3 pos, glm::quat rot) {
            Pose& p = poses[key];
            p.pos = pos;
            p.rot = rot;
            world.SetPose(key, pos, rot, p.scale);
            ref.colliders[key].shape = MakeWorldShape(p.shape, pos, rot, p.scale);
            ref.colliders[key].parked = false;
        };

        // Keys are spread out so nothing relies on them being small or dense.
        auto staticKey = [](int i) { return ColliderKey{1000003} * static_cast<ColliderKey>(i + 1); };
        auto movingKey = [](int i) { return ColliderKey{77} + 13 * static_cast<ColliderKey>(i); };
        for (int i = 0; i < scene.statics; ++i) {
            bool huge = i % 1000 == 0;
            ColliderShape box = Box(huge ? glm::vec3(6, 2, 6) : rand3(0.05f, 0.4f));
            add(staticKey(i), box, i % 3 == 0, false, rand3(0.0f, 30.0f) * glm::vec3(1, 0.3f, 1),
                i % 2 ? randRot() : kIdentity, rand3(0.5f, 1.5f), i % 5 < 2);
        }
        std::vector<glm::vec3> velocity;
        for (int i = 0; i < scene.movers; ++i) {
            ColliderShape shape = i % 3 == 0 ? Sphere(0.3f) : i % 3 == 1 ? Capsule(0.25f, 1.6f) : Box(rand3(0.1f, 0.5f));
            if (i == 29) {
                shape = Box({8, 0.3f, 0.3f});  // a long moving beam spanning many cells
            }
            add(movingKey(i), shape, i % scene.triggerEvery == 0, true, rand3(0.0f, scene.yard) * glm::vec3(1, 0.3f, 1), randRot(),
                rand3(0.8f, 1.2f), i % 7 < 3);
            velocity.push_back(rand3(-0.4f, 0.4f) * glm::vec3(1, 0.2f, 1));
        }

        size_t totalEvents = 0;
        size_t totalNear = 0;
        for (int step = 0; step < 80; ++step) {
            for (int i = 0; i < scene.movers; ++i) {
                ColliderKey key = movingKey(i);
                if (poses.count(key) == 0) {
                    continue;
                }
                // A parked collider stays where it was left until it is posed again, a few Steps on.
                ReferenceWorld::Entry& e = ref.colliders[key];
                if (e.parked && unit(rng) < 0.7f) {
                    continue;
                }
                if (!e.listens && unit(rng) < 0.15f) {
                    world.Park(key);
                    e.parked = true;
                    continue;
                }
                pose(key, poses[key].pos + velocity[i], randRot());
            }
            // Run-time changes, a few per Step.
            ColliderKey m = movingKey(static_cast<int>(unit(rng) * scene.movers));
            if (poses.count(m) != 0) {
                bool trigger = !ref.colliders[m].trigger;
                world.SetTrigger(m, trigger);
                ref.colliders[m].trigger = trigger;
            }
            ColliderKey d = step % 2 ? movingKey(static_cast<int>(unit(rng) * scene.movers)) : staticKey(static_cast<int>(unit(rng) * scene.statics));
            if (poses.count(d) != 0) {
                bool enabled = !ref.colliders[d].enabled;
                world.SetEnabled(d, enabled);
                ref.colliders[d].enabled = enabled;
                if (!enabled) {
                    ref.Drop(d);
                }
            }
            ColliderKey s = staticKey(static_cast<int>(unit(rng) * scene.statics));
            if (poses.count(s) != 0) {
                pose(s, rand3(0.0f, 30.0f) * glm::vec3(1, 0.3f, 1), randRot());
            }
            ColliderKey l = step % 3 ? movingKey(static_cast<int>(unit(rng) * scene.movers)) : staticKey(static_cast<int>(unit(rng) * scene.statics));
            if (poses.count(l) != 0) {
                bool listens = !ref.colliders[l].listens;
                world.SetListening(l, listens);
                ref.colliders[l].listens = listens;
            }
            if (step == 40) {
                world.Remove(movingKey(5));
                ref.colliders.erase(movingKey(5));
                ref.Drop(movingKey(5));
                poses.erase(movingKey(5));
            }
            if (step == 50) {
                // A new mover in the place freed: followed like the others from its first Step.
                add(movingKey(5), Sphere(0.4f), true, true, rand3(0.0f, scene.yard) * glm::vec3(1, 0.3f, 1), kIdentity,
                    glm::vec3(1.0f), true);
            }

            const glm::vec3 corner = rand3(-2.0f, scene.yard - 2.0f) * glm::vec3(1, 0.3f, 1);
            const Aabb box{corner, corner + rand3(0.5f, 6.0f)};
            const bool forTrigger = step % 2 == 0;
            std::vector<ListenerBox> near;
            world.NearbyListeners(box, forTrigger, near);
            std::vector<std::tuple<float, float, float, bool>> gotNear;
            for (const ListenerBox& n : near) {
                gotNear.emplace_back(n.aabb.min.x, n.aabb.min.y, n.aabb.max.z, n.isTrigger);
            }
            std::sort(gotNear.begin(), gotNear.end());
            ASSERT_EQ(gotNear, ref.Listeners(box, forTrigger)) << scene.statics << " cell " << cellSize << " step " << step;
            totalNear += near.size();

            Events got = StepEvents(world);
            Events want = ref.Step();
            ASSERT_EQ(got, want) << scene.statics << " cell " << cellSize << " step " << step;
            totalEvents += got.size();
        }
        // The scene must actually produce traffic, or the comparison proves nothing.
        EXPECT_GT(totalEvents, 200u) << "cell " << cellSize;
        EXPECT_GT(totalNear, 40u) << "cell " << cellSize;
    }
}

}  // namespace
}  // namespace engine
