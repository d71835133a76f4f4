#pragma once
// Builds the one scene from the content files: the yard, the truck and its brick area, the crew's tier
// parents and templates, the five stages' sites, the finished buildings, the interface and the managers.
#include <cstdint>
#include <string>
#include <vector>

#include "content/world/game_world.h"
#include "engine/nav/nav_world.h"

namespace content {

// What the navigation mesh is built from: the yard and the obstacles the crew walks around.
struct NavigationInput {
    std::vector<glm::vec3> groundVerts;
    std::vector<int> groundTris;
    std::vector<engine::NavBox> obstacles;
    engine::NavBuildSettings settings;
};

// `drawn` false skips the meshes and pictures (the objects still name them).
NavigationInput BuildScene(engine::Scene& scene, brick::GameData& data, const std::string& assetDir, UiHandles& ui,
                           bool drawn = true);

// The navigation mesh baked at build time from an asset folder, in that folder.
inline constexpr const char* kBakedNavMeshFile = "navmesh.bin";
// A digest of the authored files the navigation input is read from (the yard's layout and the art
// configuration that sizes the truck). The same bytes give the same key on every platform, so a web
// build loads the mesh the desktop build baked; an edited layout no longer matches its old bake.
uint64_t NavigationInputKey(const std::string& assetDir);

}  // namespace content
