// Frame cost of the crew's navigation: 12 workers walking back and forth between the truck and the
// building in the yard, stepped at 60 Hz. Reports the time of one Step.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/nav/nav_world.h"

namespace {

void BM_NavTwelveWorkersShuttling(benchmark::State& state) {
    engine::NavWorld world;
    const std::vector<glm::vec3> ground = {{-20, 0, -20}, {20, 0, -20}, {20, 0, 20}, {-20, 0, 20}};
    const std::vector<engine::NavBox> boxes = {{{8, 1.5f, -4}, {1.5f, 1.5f, 4}, 20.0f}, {{-8, 5, 4}, {5, 5, 5}, 0.0f}};
    if (!world.Build(ground, {0, 2, 1, 0, 3, 2}, boxes, {})) {
        state.SkipWithError("mesh build failed");
        return;
    }
    // Each worker has its own loading spot at the truck and its own wall spot at the building.
    std::vector<int> ids;
    std::vector<glm::vec3> truckSpots, wallSpots;
    for (int i = 0; i < 12; ++i) {
        const float row = static_cast<float>(i / 2), column = static_cast<float>(i % 2);
        truckSpots.push_back({12.0f + column, 0.0f, -7.0f + 1.5f * row});  // two files beside the truck
        wallSpots.push_back({-2.0f, 0.0f, -1.0f + 0.9f * static_cast<float>(i)});  // along the east wall
        ids.push_back(world.AddAgent(truckSpots.back()));
        world.SetDestination(ids.back(), wallSpots.back());
    }
    std::vector<bool> towardWall(12, true);
    int64_t legs = 0;
    for (auto _ : state) {
        world.Step(1.0f / 60.0f);
        for (int i = 0; i < 12; ++i) {
            if (world.HasPath(ids[i])) continue;
            towardWall[i] = !towardWall[i];
            ++legs;
            world.SetDestination(ids[i], towardWall[i] ? wallSpots[i] : truckSpots[i]);
        }
    }
    // Finished walks per simulated minute: shows the crew really shuttles instead of standing stuck.
    state.counters["legs_per_min"] = static_cast<double>(legs) * 3600.0 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_NavTwelveWorkersShuttling)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
