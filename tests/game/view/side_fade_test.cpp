// A landscape window, drawn through a hidden window: the game's column of yard fades into the
// backdrop beside it, with no hard edge. Skips itself when no display can be opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "content/world/game_world.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/platform/window.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui.h"
#include "game/view/scene_view.h"
#include "tests/scratch_dir.h"

namespace {

int Largest(glm::ivec3 v) { return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)}); }

TEST(SideFade, TheYardFadesIntoTheBackdropBesideALandscapeColumn) {
    engine::WindowConfig wc;
    wc.width = 640;
    wc.height = 360;
    wc.hidden = true;
    wc.vsync = false;
    engine::Window window;
    if (!window.Open(wc)) GTEST_SKIP() << "no display or no OpenGL";
    engine::SetLogSink([](const std::string&) {});
    engine::Renderer renderer;
    ASSERT_TRUE(renderer.Init(engine::RendererConfig{}));
    {
        test_support::ScratchDir dir("fade");
        content::WorldOptions o;
        o.dataDir = dir.String();
        content::GameWorld world(o);
        brick::SceneView view(renderer);
        view.Attach(world.Scene());
        const engine::ScreenLayout screen = engine::FitScreen(window.DrawableSize());
        ASSERT_LT(screen.view.z, screen.drawable.x) << "a column with the backdrop beside it";
        world.SetScreen(screen);
        for (int i = 0; i < 30; ++i) {
            world.Frame(1.0f / 60.0f);
            view.Draw(screen);
        }
        std::vector<unsigned char> rgb;
        ASSERT_TRUE(window.ReadPixels(rgb));
        const int w = screen.drawable.x;
        auto at = [&](int x, int y) {
            const unsigned char* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            return glm::ivec3(p[0], p[1], p[2]);
        };
        // Along rows through the yard: from the backdrop into the column and out of it on the other side,
        // no step between two neighbouring pixels stands out, and the column's edge is the backdrop's colour.
        for (const int y : {screen.drawable.y / 2, screen.drawable.y * 3 / 4}) {
            SCOPED_TRACE(y);
            for (const int edge : {screen.view.x, screen.view.x + screen.view.z - 1}) {
                const glm::ivec3 backdrop = at(edge < w / 2 ? edge - 4 : edge + 4, y), rim = at(edge, y);
                EXPECT_LE(Largest(rim - backdrop), 12) << "edge " << edge;
                // Across the fade (72 canvas pixels wide) and a little of the backdrop outside it.
                const int fade = int(72.0f * screen.scale) - 2, in = edge < w / 2 ? 1 : -1;
                int worst = 0;
                for (int x = std::min(edge - 6 * in, edge + fade * in); x <= std::max(edge - 6 * in, edge + fade * in); ++x)
                    worst = std::max(worst, Largest(at(x, y) - at(x - 1, y)));
                EXPECT_LE(worst, 14) << "edge " << edge;
            }
        }
        view.Detach();
    }
    renderer.Shutdown();
    window.Close();
    engine::SetLogSink(nullptr);
}

}  // namespace
