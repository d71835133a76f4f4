// Step cost of the trigger world in a building site: 12 workers and ~300 bricks move every frame among
// the static brick colliders of a finished building, a truck zone, side-wall triggers and brick points.
// Args: static brick count, whether those bricks are triggers (1 = worst case for the broadphase), and
// whether the bricks are silent (nothing on them hears triggers, as in the game: only the workers and
// the side walls listen, so pairs of a brick with the truck zone or the brick points are not tracked).
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics/physics_world.h"

namespace {

using engine::ColliderKey;
using engine::ColliderShape;
using engine::PhysicsWorld;
using engine::ShapeKind;

const glm::quat kIdentity{1.0f, 0.0f, 0.0f, 0.0f};
const glm::vec3 kBrickHalf{0.125f, 0.0375f, 0.06f};

ColliderShape BoxShape(glm::vec3 half) {
    ColliderShape s;
    s.kind = ShapeKind::Box;
    s.halfExtents = half;
    return s;
}

struct Site {
    PhysicsWorld world;
    std::vector<ColliderKey> workers;
    std::vector<ColliderKey> bricks;
};

// An 8 m x 6 m building centred on the origin, walls laid row by row, 112 bricks a row.
void LayBuilding(Site& site, int brickCount, bool asTriggers, bool silent) {
    const float halfX = 4.0f;
    const float halfZ = 3.0f;
    const float perimeter = 4.0f * (halfX + halfZ);
    for (int i = 0; i < brickCount; ++i) {
        int row = i / 112;
        float along = (i % 112 + 0.5f * (row % 2)) * 0.25f;
        along = std::fmod(along, perimeter);
        glm::vec3 pos{0.0f, 0.0375f + row * 0.075f, 0.0f};
        float yaw = 0.0f;
        if (along < 2 * halfX) {
            pos.x = -halfX + along;
            pos.z = -halfZ;
        } else if (along < 2 * halfX + 2 * halfZ) {
            pos.x = halfX;
            pos.z = -halfZ + (along - 2 * halfX);
            yaw = 1.5707963f;
        } else if (along < 4 * halfX + 2 * halfZ) {
            pos.x = halfX - (along - 2 * halfX - 2 * halfZ);
            pos.z = halfZ;
        } else {
            pos.x = -halfX;
            pos.z = halfZ - (along - 4 * halfX - 2 * halfZ);
            yaw = 1.5707963f;
        }
        ColliderKey key = 100000 + static_cast<ColliderKey>(i);
        site.world.Add(key, BoxShape(kBrickHalf), asTriggers, false, !silent);
        site.world.SetPose(key, pos, glm::angleAxis(yaw, glm::vec3(0, 1, 0)), glm::vec3(1.0f));
    }
}

void AddSiteTriggers(Site& site, bool silent) {
    // Truck zone, four side-wall triggers, sixteen brick points along the top of the front wall.
    site.world.Add(1, BoxShape({2.0f, 1.5f, 1.2f}), true, false, !silent);
    site.world.SetPose(1, {-10.0f, 1.0f, 0.0f}, kIdentity, glm::vec3(1.0f));
    const glm::vec3 wallPos[4] = {{0, 2, -3}, {4, 2, 0}, {0, 2, 3}, {-4, 2, 0}};
    const glm::vec3 wallHalf[4] = {{4.2f, 2, 0.3f}, {0.3f, 2, 3.2f}, {4.2f, 2, 0.3f}, {0.3f, 2, 3.2f}};
    for (int i = 0; i < 4; ++i) {
        site.world.Add(10 + i, BoxShape(wallHalf[i]), true, false);
        site.world.SetPose(10 + i, wallPos[i], kIdentity, glm::vec3(1.0f));
    }
    for (int i = 0; i < 16; ++i) {
        site.world.Add(20 + i, BoxShape(kBrickHalf * 1.2f), true, false, !silent);
        site.world.SetPose(20 + i, {-3.8f + 0.5f * i, 3.9f, -3.0f}, kIdentity, glm::vec3(1.0f));
    }
}

void AddMovers(Site& site, bool silent) {
    ColliderShape worker;
    worker.kind = ShapeKind::Capsule;
    worker.radius = 0.3f;
    worker.height = 1.8f;
    for (int w = 0; w < 12; ++w) {
        site.workers.push_back(1000 + w);
        site.world.Add(site.workers.back(), worker, false, true);
    }
    // 12 x 10 carried, 180 on the truck; a few of them are triggers, as bricks being laid are.
    for (int b = 0; b < 300; ++b) {
        site.bricks.push_back(2000 + b);
        site.world.Add(site.bricks.back(), BoxShape(kBrickHalf), b % 25 == 0, true, !silent);
    }
}

// Workers shuttle between the truck and the walls; carried bricks stack on their hands, the truck's
// bricks are re-posed in place (their owners post a pose every frame).
void PoseMovers(Site& site, float t) {
    for (int w = 0; w < 12; ++w) {
        float phase = t * 0.4f + w * 0.52f;
        float s = 0.5f + 0.5f * std::sin(phase);
        glm::vec3 target{-3.5f + 0.6f * w, 0.9f, (w % 2 ? 3.6f : -3.6f)};
        glm::vec3 pos = glm::mix(glm::vec3(-9.0f, 0.9f, -1.0f + 0.2f * w), target, s);
        site.world.SetPose(site.workers[w], pos, kIdentity, glm::vec3(1.0f));
        for (int k = 0; k < 10; ++k) {
            glm::vec3 hand = pos + glm::vec3(0.35f, 0.2f + 0.075f * k, 0.0f);
            site.world.SetPose(site.bricks[w * 10 + k], hand, kIdentity, glm::vec3(1.0f));
        }
    }
    for (int b = 120; b < 300; ++b) {
        int i = b - 120;
        glm::vec3 pos{-11.5f + 0.26f * (i % 12), 1.0f + 0.075f * (i / 60), -0.6f + 0.13f * ((i / 12) % 5)};
        site.world.SetPose(site.bricks[b], pos, kIdentity, glm::vec3(1.0f));
    }
}

void BM_TriggerStep(benchmark::State& state) {
    Site site;
    const bool silent = state.range(2) != 0;
    LayBuilding(site, static_cast<int>(state.range(0)), state.range(1) != 0, silent);
    AddSiteTriggers(site, silent);
    AddMovers(site, silent);
    std::vector<engine::TriggerEvent> events;
    float t = 0.0f;
    size_t eventCount = 0;
    size_t steps = 0;
    for (auto _ : state) {
        t += 1.0f / 30.0f;
        PoseMovers(site, t);
        events.clear();
        site.world.Step(events);
        eventCount += events.size();
        ++steps;
        benchmark::DoNotOptimize(events.data());
    }
    state.counters["overlaps"] = static_cast<double>(site.world.OverlapCount());
    state.counters["events/step"] = steps ? static_cast<double>(eventCount) / steps : 0.0;
}

BENCHMARK(BM_TriggerStep)
    ->ArgNames({"staticBricks", "bricksAreTriggers", "silentBricks"})
    ->Args({0, 0, 0})
    ->Args({5672, 0, 0})
    ->Args({5672, 1, 0})
    ->Args({5672, 1, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
