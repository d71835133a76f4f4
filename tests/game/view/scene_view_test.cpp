// The real game drawn through a hidden window: which meshes reach the renderer as the crew works and
// when a saved building comes back. Skips itself when no display can be opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "content/world/game_world.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/platform/window.h"
#include "engine/render/renderer.h"
#include "game/view/scene_view.h"

namespace {

namespace fs = std::filesystem;
constexpr float kDt = 1.0f / 60.0f;

class View : public ::testing::Test {
protected:
    void SetUp() override {
        engine::WindowConfig wc;
        wc.width = 180;
        wc.height = 320;
        wc.hidden = true;
        wc.vsync = false;
        if (!window.Open(wc)) GTEST_SKIP() << "no display or no OpenGL";
        engine::SetLogSink([](const std::string&) {});
        ASSERT_TRUE(renderer.Init(engine::RendererConfig{}));
        dir = fs::temp_directory_path() /
              ("brick_view_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        view.reset();
        world.reset();
        renderer.Shutdown();
        window.Close();
        engine::SetLogSink(nullptr);
        if (!dir.empty()) fs::remove_all(dir);
    }
    content::GameWorld& Start(const std::string& save) {
        engine::WriteFileAtomic((dir / "GameData.txt").string(), save);
        content::WorldOptions o;
        o.dataDir = dir.string();
        world = std::make_unique<content::GameWorld>(o);
        view = std::make_unique<brick::SceneView>(renderer);
        view->Attach(world->Scene());
        return *world;
    }
    // One game frame and its picture.
    void Frame() {
        world->Frame(kDt);
        view->Draw(window.DrawableSize());
        window.Swap();
    }
    engine::Window window;
    engine::Renderer renderer;
    fs::path dir;
    std::unique_ptr<content::GameWorld> world;
    std::unique_ptr<brick::SceneView> view;
};

// A saved stage-5 building of 5671 bricks must join the batch in the frame it comes back: drawn
// brick by brick, even once, it is half a million triangles and the frame that sets peak memory.
// Standing still afterwards, the kept picture of it is not drawn again.
TEST_F(View, ARestoredBuildingGoesStraightIntoTheBatchAndStaysInTheKeptPicture) {
    auto& w = Start("{\"worker\":0,\"worker2\":0,\"sellIndex\":5,\"brickPointIndex\":5671}");
    engine::GameObject* site = nullptr;
    int frames = 0;
    do {
        Frame();
        site = w.Scene().FindWithTag("BuildingArea");
    } while ((!site || site->ChildCount() == 0) && ++frames < 30);
    ASSERT_NE(site, nullptr);
    ASSERT_EQ(site->ChildCount(), 5671);
    EXPECT_EQ(view->Stats().bricksBatched, 5671);
    EXPECT_LT(view->Stats().meshesDrawn, 200);
    EXPECT_LT(renderer.Stats().triangles, 100000);
    int redrawn = 0;
    for (int i = 0; i < 60; ++i) {
        Frame();
        redrawn += renderer.Stats().staticPictureRedrawn;
    }
    EXPECT_LE(redrawn, 1);
    EXPECT_EQ(view->Stats().bricksBatched, 5671);
}

// While the crew works, a laid brick is a mesh only until it has landed and settled: the bricks in the
// batch follow the laid ones, and the meshes drawn do not grow with the building.
TEST_F(View, LaidBricksSettleIntoTheBatchWhileTheCrewWorks) {
    auto& w = Start("{\"worker\":4,\"worker2\":4,\"worker25\":2,\"worker3\":1,\"worker4\":1,\"sellIndex\":3}");
    // The most meshes drawn in a frame over seconds [from, to) of play.
    int second = 0;
    auto most = [&](int from, int to) {
        int m = 0;
        for (; second < to; ++second)
            for (int i = 0; i < 60; ++i) {
                Frame();
                if (second >= from) m = std::max(m, view->Stats().meshesDrawn);
            }
        return m;
    };
    const int early = most(4, 8);
    const int late = most(14, 16);
    // A brick flies for a second and punches for two, then settles: four seconds after it was sent, it
    // is in the batch.
    const int sentBefore = w.Data().brickPointIndex;
    const int laterMost = most(16, 20);
    ASSERT_GT(sentBefore, 40);
    EXPECT_GE(view->Stats().bricksBatched, sentBefore);
    EXPECT_LE(view->Stats().bricksBatched, w.Data().brickPointIndex);
    EXPECT_LE(std::max(late, laterMost), early + 30) << "laid bricks pile up as meshes";
}

}  // namespace
