#pragma once
// Builds the one scene from the content files: the yard, the truck and its brick area, the crew's tier
// parents and templates, the five stages' sites, the finished buildings, the interface and the managers.
#include <string>
#include <vector>

#include "content/game_world.h"
#include "engine/nav/nav_world.h"

namespace content {

// What the navigation mesh is built from: the yard and the obstacles the crew walks around.
struct NavigationInput {
    std::vector<glm::vec3> groundVerts;
    std::vector<int> groundTris;
    std::vector<engine::NavBox> obstacles;
    engine::NavBuildSettings settings;
};

NavigationInput BuildScene(engine::Scene& scene, brick::GameData& data, const std::string& assetDir, UiHandles& ui);

}  // namespace content
