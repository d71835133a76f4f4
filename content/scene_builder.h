#pragma once
// Builds the one scene from the content files: the yard, the truck and its brick area, the crew's tier
// parents and templates, the five stages' sites, the finished buildings, the interface and the managers.
#include <string>

#include "content/game_world.h"

namespace content {

void BuildScene(engine::Scene& scene, brick::GameData& data, const std::string& assetDir, UiHandles& ui);

}  // namespace content
