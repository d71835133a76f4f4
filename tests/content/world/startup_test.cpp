// Start-up shortcuts that must not change the game: the navigation mesh baked at build time, and the
// headless world that makes no meshes or pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "content/world/game_world.h"
#include "content/world/scene_builder.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/nav/nav_world.h"
#include "engine/render/mesh.h"
#include "engine/ui/ui.h"
#include "game/autoplay/autoplayer.h"
#include "game/state/save_manager.h"
#include "tests/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
constexpr float kDt = 1.0f / 60.0f;
const std::string kAssets = BRICK_DEFAULT_ASSET_DIR;

std::vector<std::string> logLines;
void Capture(const std::string& line) { logLines.push_back(line); }

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file the build baked is, byte for byte, the mesh the game would build from its assets.
TEST(Startup, TheBakedMeshIsTheMeshTheGameWouldBuild) {
    engine::Scene scene;
    brick::GameData data;
    content::UiHandles ui;
    const content::NavigationInput nav = content::BuildScene(scene, data, kAssets, ui, /*drawn=*/false);
    engine::NavWorld world;
    ASSERT_TRUE(world.Build(nav.groundVerts, nav.groundTris, nav.obstacles, nav.settings));
    const std::vector<uint8_t> baked = FileBytes(kAssets + "/" + content::kBakedNavMeshFile);
    ASSERT_FALSE(baked.empty());
    EXPECT_EQ(world.SaveMesh(content::NavigationInputKey(kAssets)), baked);
}

// What a player keeps and sees after 20 s of autoplay: the record and every worker's place.
struct Outcome {
    std::string record;
    std::vector<glm::vec3> workers;
    size_t objects = 0;
    bool operator==(const Outcome&) const = default;
};

Outcome Play(const std::string& assets, bool drawn, bool& hasMeshes) {
    const test_support::ScratchDir data("startup");
    content::WorldOptions o;
    o.assetDir = assets;
    o.dataDir = data.String();
    o.drawn = drawn;
    content::GameWorld w(o);
    hasMeshes = w.Scene().GetResources().Load<engine::MeshData>("brick") != nullptr &&
                w.Scene().GetResources().Load<engine::Picture>("icon_hire") != nullptr;
    const auto& ui = w.Ui();
    brick::AutoPlayer player(w.Scene(), {ui.hireButton, ui.mergeButton, ui.incomeButton, ui.sellButton});
    for (int i = 0; i < 20 * 60; ++i) {
        player.Step(kDt);
        w.Frame(kDt);
    }
    Outcome out;
    out.record = brick::SaveManager::Serialize(w.Data());
    w.Scene().ForEachObject([&](engine::GameObject& g) {
        ++out.objects;
        if (g.Parent() && g.Parent()->Tag().find("Worker") != std::string::npos) out.workers.push_back(g.Position());
    });
    return out;
}

// The headless world (no meshes, no pictures) and a world on a layout file that no longer matches the
// bake (the same layout with one more line break: the game builds its own mesh, with one log line)
// play exactly as the drawn world on the baked mesh.
TEST(Startup, HeadlessAndRebuiltMeshWorldsPlayExactlyAsTheDrawnOne) {
    const test_support::ScratchDir changed("assets");
    fs::copy(kAssets, changed.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::ofstream(changed / "layout.json", std::ios::app) << "\n";

    engine::SetLogSink(&Capture);
    logLines.clear();
    bool meshes = false;
    const Outcome drawn = Play(kAssets, true, meshes);
    EXPECT_TRUE(meshes);
    const Outcome headless = Play(kAssets, false, meshes);
    EXPECT_FALSE(meshes);
    EXPECT_TRUE(logLines.empty()) << logLines.front();
    const Outcome rebuilt = Play(changed.String(), false, meshes);
    engine::SetLogSink(nullptr);
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find("navigation mesh"), std::string::npos) << logLines[0];

    ASSERT_GE(drawn.workers.size(), 3u);  // the authored crew, and what the player hired
    EXPECT_EQ(headless, drawn);
    EXPECT_EQ(rebuilt, drawn);
}

}  // namespace
