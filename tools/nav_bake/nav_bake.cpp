// brick_nav_bake: builds the yard's navigation mesh at build time, so the game loads it instead of
// building it at every start. It reads the navigation input exactly as the game does (the scene builder,
// without meshes and pictures) and saves the mesh with the key of the files it came from.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "content/world/scene_builder.h"
#include "engine/core/scene.h"
#include "engine/nav/nav_world.h"
#include "game/state/game_data.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: brick_nav_bake ASSET_DIR OUT_FILE\n");
        return EXIT_FAILURE;
    }
    const std::string assets = argv[1], out = argv[2];
    engine::Scene scene;
    brick::GameData data;
    content::UiHandles ui;
    const content::NavigationInput nav = content::BuildScene(scene, data, assets, ui, /*drawn=*/false);
    engine::NavWorld world;
    if (!world.Build(nav.groundVerts, nav.groundTris, nav.obstacles, nav.settings) ||
        !world.SaveMeshFile(out, content::NavigationInputKey(assets))) {
        std::fprintf(stderr, "brick_nav_bake: no navigation mesh for %s\n", assets.c_str());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
