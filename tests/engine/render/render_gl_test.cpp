// Draws a small scene into a hidden window and reads it back. Needs a display (CTest runs it under
// Xvfb); without one it skips.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdio>
#include <set>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/platform/window.h"
#include "engine/render/mesh_shapes.h"
#include "engine/render/renderer.h"

namespace engine {
namespace {

TEST(RendererGl, DrawsASceneThatIsNotOneColourAndCachesStaticShadows) {
    Window window;
    WindowConfig wc;
    wc.width = 180;
    wc.height = 320;
    wc.hidden = true;
    wc.vsync = false;
    if (!window.Open(wc)) GTEST_SKIP() << "no display or no OpenGL";
    Renderer renderer;
    RendererConfig rc;
    rc.fontPath = BRICK_TEST_FONT;
    ASSERT_TRUE(renderer.Init(rc));

    const MeshId ground = renderer.CreateMesh(MakePlaneMesh(glm::vec2(30.0f), glm::vec4(0.95f, 0.83f, 0.6f, 1.0f)));
    const MeshId body = renderer.CreateMesh(MakeCapsuleMesh(0.3f, 1.0f, 8, 2, glm::vec4(1.0f)));
    ASSERT_TRUE(ground);
    ASSERT_TRUE(body);
    const StaticBatchId wall = renderer.CreateBoxBatch({0.5f, 0.25f, 0.25f}, {0.88f, 0.41f, 0.25f, 1.0f},
                                                       {0.66f, 0.26f, 0.16f, 1.0f});
    for (int row = 0; row < 12; ++row)
        for (int i = 0; i < 12; ++i)
            renderer.AddBox(wall, glm::translate(glm::mat4(1.0f), glm::vec3(-3.0f + 0.5f * float(i) + (row % 2) * 0.25f,
                                                                            0.125f + 0.25f * float(row), 0.0f)));
    EXPECT_EQ(renderer.BatchBoxCount(wall), 144);
    const uint8_t pixels[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const ImageId image = renderer.CreateImage(2, 2, pixels);
    ASSERT_TRUE(image);

    const ViewCamera camera = ViewCamera::LookAt({6.0f, 9.0f, 12.0f}, {0.0f, 1.0f, 0.0f});
    auto frame = [&]() {
        renderer.BeginFrame(window.DrawableSize(), camera, Lighting{});
        renderer.DrawMesh(ground, glm::mat4(1.0f), glm::vec4(1.0f), kDrawStatic);
        renderer.DrawBatch(wall);
        renderer.DrawMesh(body, glm::translate(glm::mat4(1.0f), {1.0f, 0.5f, 2.0f}), {0.2f, 0.5f, 1.0f, 1.0f});
        renderer.DrawParticle({0.0f, 3.5f, 1.0f}, 0.8f, {1.0f, 0.6f, 0.1f, 1.0f}, true);
        TextStyle style;
        style.outlineWidth = 3.0f;
        renderer.DrawWorldText("+1.0$", {0.0f, 3.0f, 0.0f}, style);
        RectStyle button;
        button.fill = {0.2f, 0.7f, 0.95f, 1.0f};
        renderer.DrawRoundedRect({{40.0f, 1100.0f}, {300.0f, 140.0f}}, button);
        renderer.DrawImage(image, {{400.0f, 1100.0f}, {140.0f, 140.0f}}, glm::vec4(1.0f), 0.6f, FillMode::Radial);
        renderer.DrawText("Hire", {190.0f, 1170.0f}, style);
        renderer.EndFrame();
    };

    frame();
    const RenderStats first = renderer.Stats();
    EXPECT_TRUE(first.staticShadowRedrawn);
    EXPECT_GT(first.drawCalls, 4);
    EXPECT_GT(first.triangles, 100);
    const std::string path = ::testing::TempDir() + "render_gl_test.png";
    ASSERT_TRUE(window.SaveScreenshot(path));
    window.Swap();

    // Nothing static changed: the cached shadow map is reused. A new brick refreshes it.
    frame();
    EXPECT_FALSE(renderer.Stats().staticShadowRedrawn);
    window.Swap();
    renderer.AddBox(wall, glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 3.125f, 0.0f)));
    frame();
    EXPECT_TRUE(renderer.Stats().staticShadowRedrawn);
    EXPECT_EQ(renderer.Stats().batchChunksUploaded, 1);
    window.Swap();

    int w = 0, h = 0, n = 0;
    unsigned char* img = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(glm::ivec2(w, h), window.DrawableSize());
    std::set<uint32_t> colours;
    for (int i = 0; i < w * h; ++i) {
        const unsigned char* p = img + size_t(i) * 4;
        colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    }
    stbi_image_free(img);
    std::remove(path.c_str());
    // Sky, sand, bricks with rims, shading, text and the interface: many distinct colours.
    EXPECT_GT(colours.size(), 50u);

    renderer.Shutdown();
    window.Close();
}

}  // namespace
}  // namespace engine
