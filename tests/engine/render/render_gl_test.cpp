// Draws a small scene into a hidden window and reads it back. Needs a display (CTest runs it under
// Xvfb); without one it skips.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/component_wise.hpp>

#include "engine/platform/window.h"
#include "engine/render/mesh_shapes.h"
#include "engine/render/renderer.h"
#include "tests/scratch_dir.h"

namespace engine {
namespace {

bool OpenHidden(Window& window, int width, int height) {
    WindowConfig wc;
    wc.width = width;
    wc.height = height;
    wc.hidden = true;
    wc.vsync = false;
    return window.Open(wc);
}

// The window's current frame, read back through a screenshot file; empty if that fails.
std::vector<unsigned char> Capture(Window& window, const char* name) {
    const test_support::ScratchDir dir("render_gl");
    const std::string path = (dir / name).string();
    std::vector<unsigned char> rgba;
    if (!window.SaveScreenshot(path)) return rgba;
    int w = 0, h = 0, n = 0;
    unsigned char* img = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (img && glm::ivec2(w, h) == window.DrawableSize()) rgba.assign(img, img + size_t(w) * size_t(h) * 4);
    stbi_image_free(img);
    return rgba;
}

TEST(RendererGl, DrawsASceneThatIsNotOneColourAndCachesStaticShadows) {
    Window window;
    if (!OpenHidden(window, 180, 320)) GTEST_SKIP() << "no display or no OpenGL";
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
    const test_support::ScratchDir dir("render_gl");
    const std::string path = (dir / "frame.png").string();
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
    // Sky, sand, bricks with rims, shading, text and the interface: many distinct colours.
    EXPECT_GT(colours.size(), 50u);

    renderer.Shutdown();
    window.Close();
}

// The scene drawn at a reduced internal size and stretched up must look like the full-size one, while
// the interface on top stays exact, full size and in call order (rectangles, text and images are
// separate programs, so a wrong split of the draw runs would show up as a wrong overlap).
TEST(RendererGl, ReducedSceneSizeKeepsTheLookAndTheInterfaceExact) {
    Window window;
    if (!OpenHidden(window, 180, 320)) GTEST_SKIP() << "no display or no OpenGL";
    const glm::ivec2 size = window.DrawableSize();

    struct Picture {
        std::vector<unsigned char> rgba;
        glm::ivec2 sceneSize{0};
    };
    auto draw = [&](float scale) {
        Picture out;
        Renderer renderer;
        RendererConfig rc;
        rc.fontPath = BRICK_TEST_FONT;
        rc.sceneScale = scale;
        EXPECT_TRUE(renderer.Init(rc));
        const MeshId ground = renderer.CreateMesh(MakePlaneMesh(glm::vec2(30.0f), glm::vec4(0.95f, 0.83f, 0.6f, 1.0f)));
        const MeshId body = renderer.CreateMesh(MakeCapsuleMesh(0.6f, 2.0f, 12, 3, glm::vec4(1.0f)));
        const uint8_t green[4] = {40, 200, 60, 255};
        const ImageId image = renderer.CreateImage(1, 1, green);
        const ViewCamera camera = ViewCamera::LookAt({6.0f, 9.0f, 12.0f}, {0.0f, 1.0f, 0.0f});
        // Two frames: the first fills the cached shadow map.
        for (int f = 0; f < 2; ++f) {
            renderer.BeginFrame(size, camera, Lighting{});
            renderer.DrawMesh(ground, glm::mat4(1.0f), glm::vec4(1.0f), kDrawStatic | kDrawCastShadow);
            renderer.DrawMesh(body, glm::translate(glm::mat4(1.0f), {0.0f, 1.0f, 0.0f}), {0.2f, 0.5f, 1.0f, 1.0f});
            RectStyle flat;
            flat.radius = 0.0f;
            flat.shadowColor.a = 0.0f;
            flat.fill = {1.0f, 0.0f, 0.0f, 1.0f};
            renderer.DrawRoundedRect({{40.0f, 1000.0f}, {300.0f, 200.0f}}, flat);
            TextStyle text;
            renderer.DrawText("Hire", {60.0f, 1020.0f}, text);
            renderer.DrawImage(image, {{200.0f, 1000.0f}, {300.0f, 200.0f}});  // over the right half of the red
            flat.fill = {0.0f, 0.0f, 1.0f, 1.0f};
            renderer.DrawRoundedRect({{440.0f, 1000.0f}, {100.0f, 200.0f}}, flat);  // over the image
            renderer.EndFrame();
            out.sceneSize = renderer.Stats().sceneSize;
            out.rgba = Capture(window, "render_scale_test.png");
            window.Swap();
        }
        renderer.Shutdown();
        return out;
    };
    const Picture full = draw(1.0f), half = draw(0.5f);
    ASSERT_EQ(full.rgba.size(), size_t(size.x) * size_t(size.y) * 4);
    ASSERT_EQ(half.rgba.size(), full.rgba.size());
    EXPECT_EQ(full.sceneSize, size);
    EXPECT_EQ(half.sceneSize, (size + 1) / 2);

    const float canvasScale = std::min(float(size.x) / 720.0f, float(size.y) / 1280.0f);
    auto at = [&](const Picture& p, glm::vec2 canvas) {
        const glm::ivec2 px = glm::ivec2(canvas * canvasScale);
        const unsigned char* c = p.rgba.data() + (size_t(px.y) * size_t(size.x) + size_t(px.x)) * 4;
        return glm::ivec3(c[0], c[1], c[2]);
    };
    // 1. The interface in call order, identical at both scene sizes.
    for (const Picture* p : {&full, &half}) {
        EXPECT_EQ(at(*p, {120.0f, 1150.0f}), glm::ivec3(255, 0, 0));
        EXPECT_EQ(at(*p, {300.0f, 1150.0f}), glm::ivec3(40, 200, 60));
        EXPECT_EQ(at(*p, {490.0f, 1150.0f}), glm::ivec3(0, 0, 255));
    }
    // 2. The scene above the interface: the same picture, only softer at the edges.
    double diff = 0.0;
    int count = 0;
    for (int y = 0; y < size.y * 3 / 4; ++y)
        for (int x = 0; x < size.x; ++x, ++count)
            for (int c = 0; c < 3; ++c) {
                const size_t i = (size_t(y) * size_t(size.x) + size_t(x)) * 4 + size_t(c);
                diff += std::abs(int(full.rgba[i]) - int(half.rgba[i]));
            }
    EXPECT_LT(diff / (count * 3.0), 6.0);
    window.Close();
}


// Rectangles are drawn in pieces (flat middles, distance-function rims, shadows with holes under
// opaque bodies). Pieces must meet without seams or double blending, a translucent body must still
// show its shadow, and the exposed shadow must still be there.
TEST(RendererGl, RoundedRectanglePiecesMeetWithoutSeams) {
    Window window;
    if (!OpenHidden(window, 360, 640)) GTEST_SKIP() << "no display or no OpenGL";
    const glm::ivec2 size = window.DrawableSize();
    Renderer renderer;
    ASSERT_TRUE(renderer.Init(RendererConfig{}));
    const glm::vec4 background{0.9f, 0.9f, 0.9f, 1.0f};
    struct Case {
        const char* name;
        ScreenRect rect;
        float radius, border, alpha;
    };
    const Case cases[] = {
        {"opaque, bordered", {{40.0f, 100.0f}, {300.0f, 160.0f}}, 24.0f, 6.0f, 1.0f},
        {"translucent", {{380.0f, 100.0f}, {300.0f, 160.0f}}, 24.0f, 0.0f, 0.5f},
        {"opaque pill", {{40.0f, 400.0f}, {400.0f, 80.0f}}, 40.0f, 0.0f, 1.0f},
        {"translucent pill", {{40.0f, 600.0f}, {400.0f, 80.0f}}, 40.0f, 4.0f, 0.6f},
    };
    renderer.BeginFrame(size, ViewCamera::LookAt({0.0f, 5.0f, 10.0f}, {0.0f, 0.0f, 0.0f}), Lighting{});
    RectStyle plain;
    plain.radius = 0.0f;
    plain.shadowColor.a = 0.0f;
    plain.fill = background;
    renderer.DrawRoundedRect({{0.0f, 0.0f}, renderer.CanvasSize()}, plain);
    for (const Case& c : cases) {
        RectStyle style;
        style.fill = {0.2f, 0.5f, 0.9f, c.alpha};
        style.radius = c.radius;
        style.borderWidth = c.border;
        style.borderColor = {1.0f, 1.0f, 1.0f, 1.0f};
        style.shadowOffset = {0.0f, 10.0f};
        style.shadowColor = {0.0f, 0.0f, 0.0f, 0.4f};
        renderer.DrawRoundedRect(c.rect, style);
    }
    renderer.EndFrame();
    const std::vector<unsigned char> rgba = Capture(window, "render_rect_test.png");
    ASSERT_EQ(rgba.size(), size_t(size.x) * size_t(size.y) * 4);
    const int w = size.x;
    renderer.Shutdown();
    window.Close();

    const float scale = std::min(float(size.x) / 720.0f, float(size.y) / 1280.0f);
    auto at = [&](glm::vec2 canvas) {
        const glm::ivec2 px = glm::clamp(glm::ivec2(canvas * scale), glm::ivec2(0), size - 1);
        const unsigned char* c = rgba.data() + (size_t(px.y) * size_t(w) + size_t(px.x)) * 4;
        return glm::ivec3(c[0], c[1], c[2]);
    };
    const glm::ivec3 bg = at({5.0f, 5.0f});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const glm::vec2 lo = c.rect.min, hi = c.rect.min + c.rect.size, mid = (lo + hi) * 0.5f;
        // 1. Across the middle row, clear of the rim, one colour: no seam between flat and rim pieces.
        const glm::ivec3 centre = at(mid);
        const float inset = c.border + 8.0f;
        for (float x = lo.x + inset; x <= hi.x - inset; x += 1.0f / scale)
            ASSERT_LE(glm::compMax(glm::abs(at({x, mid.y}) - centre)), 1) << "x " << x;
        // Down the lower half too (the gloss only lightens the upper half), into the corner's reach.
        for (float y = mid.y; y <= hi.y - inset; y += 1.0f / scale)
            ASSERT_LE(glm::compMax(glm::abs(at({lo.x + c.radius + 2.0f, y}) - centre)), 1) << "y " << y;
        // 2. The shadow below the body is drawn, and a translucent body shows it through: darker
        // than the same body over the background would be.
        const glm::ivec3 below = at({mid.x, hi.y + 4.0f});
        EXPECT_LT(below.r, bg.r - 20);
        const float a = c.alpha;
        const int overBackground = int(std::lround((0.2f * a + (1.0f - a) * background.r) * 255.0f));
        if (a < 1.0f) EXPECT_LT(centre.r, overBackground - 10);
        else EXPECT_NEAR(centre.r, 51, 2);
    }
    EXPECT_EQ(bg, glm::ivec3(230, 230, 230));
}

// With the reduced scene, what stands still is kept as a picture and each frame starts from a copy.
// Frames built that way must match frames drawn from scratch pixel for pixel while a worker walks
// across the kept picture, and the picture must be drawn again when a brick is added (a frame later,
// after the shadow map's frame, with the brick drawn over the old picture in between) or the camera
// moves (but not on every frame while the camera keeps moving). The very first frame is drawn straight in.
TEST(RendererGl, KeptStaticPictureMatchesDrawingEverythingEachFrame) {
    Window window;
    if (!OpenHidden(window, 180, 320)) GTEST_SKIP() << "no display or no OpenGL";
    const glm::ivec2 size = window.DrawableSize();
    struct Step {
        glm::vec3 worker;
        bool addBrick = false;
        bool moveCamera = false;
        bool expectRedrawn = false;
        bool between = false;  // the old picture and the new brick over it: the brick's shadow comes with the next
    };
    const Step steps[] = {
        {{1.0f, 0.5f, 2.0f}},                      // the first frame is drawn straight in (a quicker start)
        {{1.4f, 0.5f, 2.0f}, false, false, true},  // the second draws the picture
        {{1.6f, 0.5f, 2.0f}},                      // the worker moves: the picture stays
        {{1.8f, 0.5f, 1.6f}},
        {{2.2f, 0.5f, 1.2f}, true, false, false, true},
        {{2.2f, 0.5f, 1.2f}, false, false, true},
        {{2.6f, 0.5f, 0.8f}, false, true, true},
        // The camera keeps moving: from the second frame on, everything is drawn straight in ...
        {{2.6f, 0.5f, 0.8f}, false, true, false},
        {{2.8f, 0.5f, 0.6f}, false, true, false},
        // ... until it holds still and the picture is kept again.
        {{3.0f, 0.5f, 0.4f}, false, false, true},
        {{3.2f, 0.5f, 0.2f}},
    };
    struct Run {
        std::vector<std::vector<unsigned char>> frames;
        std::vector<bool> redrawn, kept;
    };
    auto run = [&](bool keep, bool copyByDraw) {
        Run out;
        Renderer renderer;
        RendererConfig rc;
        rc.sceneScale = 0.5f;
        rc.keepStaticPicture = keep;
        rc.copyPictureByDraw = copyByDraw;
        rc.antiAlias = false;  // smoothed edges would differ a little between the two ways, by design
        rc.spreadPieces = 1;
        EXPECT_TRUE(renderer.Init(rc));
        const MeshId ground = renderer.CreateMesh(MakePlaneMesh(glm::vec2(30.0f), glm::vec4(0.95f, 0.83f, 0.6f, 1.0f)));
        const MeshId body = renderer.CreateMesh(MakeCapsuleMesh(0.3f, 1.0f, 8, 2, glm::vec4(1.0f)));
        const MeshId cone = renderer.CreateMesh(MakeCapsuleMesh(0.2f, 0.6f, 6, 1, glm::vec4(1.0f, 0.5f, 0.1f, 1.0f)));
        const StaticBatchId wall = renderer.CreateBoxBatch({0.5f, 0.25f, 0.25f}, {0.88f, 0.41f, 0.25f, 1.0f},
                                                           {0.66f, 0.26f, 0.16f, 1.0f});
        for (int i = 0; i < 8; ++i)
            renderer.AddBox(wall, glm::translate(glm::mat4(1.0f), glm::vec3(-2.0f + 0.5f * float(i), 0.125f, 0.0f)));
        glm::vec3 eye{6.0f, 9.0f, 12.0f};
        for (const Step& s : steps) {
            if (s.addBrick) renderer.AddBox(wall, glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.375f, 0.0f)));
            if (s.moveCamera) eye.x += 1.0f;
            renderer.BeginFrame(size, ViewCamera::LookAt(eye, {0.0f, 1.0f, 0.0f}), Lighting{});
            renderer.DrawMesh(ground, glm::mat4(1.0f), glm::vec4(1.0f), kDrawStatic | kDrawCastShadow);
            renderer.DrawMesh(cone, glm::translate(glm::mat4(1.0f), {-1.0f, 0.3f, 2.0f}), glm::vec4(1.0f), kDrawStatic);
            renderer.DrawBatch(wall);
            renderer.DrawMesh(body, glm::translate(glm::mat4(1.0f), s.worker), {0.2f, 0.5f, 1.0f, 1.0f});
            renderer.DrawParticle(s.worker + glm::vec3(0.0f, 1.2f, 0.0f), 0.6f, {1.0f, 0.6f, 0.1f, 1.0f}, true);
            renderer.EndFrame();
            out.redrawn.push_back(renderer.Stats().staticPictureRedrawn);
            out.kept.push_back(renderer.Stats().pictureKept);
            out.frames.push_back(Capture(window, "render_keep_test.png"));
            window.Swap();
        }
        renderer.Shutdown();
        return out;
    };
    // The picture copied by a blit (the desktop) and by a draw (the browser) must both be exact.
    const Run fresh = run(false, false);
    for (const bool byDraw : {false, true}) {
        SCOPED_TRACE(byDraw ? "copied by a draw" : "copied by a blit");
        const Run kept = run(true, byDraw);
        for (size_t i = 0; i < std::size(steps); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(kept.redrawn[i], steps[i].expectRedrawn);
            EXPECT_FALSE(fresh.redrawn[i]);
            // What the frame says it started from: the first frame and a camera still moving are drawn
            // straight in.
            EXPECT_EQ(kept.kept[i], !(i == 0 || (steps[i].moveCamera && steps[i - 1].moveCamera)));
            EXPECT_FALSE(fresh.kept[i]);
            ASSERT_EQ(kept.frames[i].size(), size_t(size.x) * size_t(size.y) * 4);
            int differing = 0;
            for (size_t p = 0; p < kept.frames[i].size(); ++p) differing += kept.frames[i][p] != fresh.frames[i][p];
            if (steps[i].between)
                EXPECT_LT(differing, int(kept.frames[i].size()) / 50);
            else
                EXPECT_EQ(differing, 0);
        }
        // The worker really moved in the picture, so a stale copy would have shown.
        EXPECT_NE(kept.frames[1], kept.frames[2]);
    }
}

// A mover's ground shadow (its box squashed onto the ground, half its faces culled) covers the
// patch the cached shadow map gives the same box standing still, darkened once per pixel; a mirrored
// mover (its faces turned the other way) casts the same patch.
TEST(RendererGl, MoversCastTheShadowOfTheSameBoxStandingStill) {
    Window window;
    if (!OpenHidden(window, 180, 320)) GTEST_SKIP() << "no display or no OpenGL";
    const glm::ivec2 size = window.DrawableSize();
    struct Shadow {
        int pixels = 0;
        int darkest = 255, lightest = 0;  // green of the shadowed sand, well inside the patch
    };
    auto shadowOf = [&](glm::vec3 scale, uint32_t flags) {
        Renderer renderer;
        RendererConfig rc;
        rc.sceneScale = 0.5f;
        rc.antiAlias = false;
        EXPECT_TRUE(renderer.Init(rc));
        const glm::vec4 sand(0.95f, 0.83f, 0.6f, 1.0f);
        const MeshId ground = renderer.CreateMesh(MakePlaneMesh(glm::vec2(30.0f), sand));
        const MeshId box = renderer.CreateMesh(MakeBoxMesh({1.0f, 1.5f, 0.6f}, glm::vec4(0.2f, 0.4f, 1.0f, 1.0f)));
        const glm::mat4 place = glm::scale(glm::rotate(glm::translate(glm::mat4(1.0f), {0.0f, 0.75f, 0.0f}), 0.5f,
                                                       glm::vec3(0, 1, 0)), scale);
        Lighting light;
        light.fog = false;
        std::vector<unsigned char> px;
        for (int frame = 0; frame < 3; ++frame) {
            renderer.BeginFrame(size, ViewCamera::LookAt({-2.0f, 6.0f, -4.0f}, {-0.5f, 0.0f, -0.5f}), light);
            renderer.DrawMesh(ground, glm::mat4(1.0f), glm::vec4(1.0f), kDrawStatic | kDrawCastShadow);
            renderer.DrawMesh(box, place, glm::vec4(1.0f), flags);
            renderer.EndFrame();
            px = Capture(window, "render_mover_shadow_test.png");
            window.Swap();
        }
        renderer.Shutdown();
        EXPECT_EQ(px.size(), size_t(size.x) * size_t(size.y) * 4);
        // The box is blue over red; shadowed sand is grey, its green well under the lit sand's.
        auto at = [&](int x, int y, int c) { return int(px[(size_t(y) * size_t(size.x) + size_t(x)) * 4 + size_t(c)]); };
        const int litGreen = at(4, size.y - 4, 1);
        auto shadowed = [&](int x, int y) { return at(x, y, 2) < at(x, y, 0) + 10 && at(x, y, 1) < litGreen * 85 / 100; };
        Shadow out;
        for (int y = 1; y + 1 < size.y; ++y)
            for (int x = 1; x + 1 < size.x; ++x) {
                if (!shadowed(x, y)) continue;
                out.pixels += 1;
                if (shadowed(x - 1, y) && shadowed(x + 1, y) && shadowed(x, y - 1) && shadowed(x, y + 1)) {
                    out.darkest = std::min(out.darkest, at(x, y, 1));
                    out.lightest = std::max(out.lightest, at(x, y, 1));
                }
            }
        return out;
    };
    const Shadow still = shadowOf(glm::vec3(1.0f), kDrawStatic | kDrawCastShadow);
    const Shadow mover = shadowOf(glm::vec3(1.0f), kDrawCastShadow);
    const Shadow mirrored = shadowOf({-1.0f, 1.0f, 1.0f}, kDrawCastShadow);
    ASSERT_GT(still.pixels, 50) << "the box casts a visible shadow";
    EXPECT_NEAR(mover.pixels, still.pixels, still.pixels * 0.2) << "the squashed box covers the same patch";
    EXPECT_NEAR(mirrored.pixels, mover.pixels, mover.pixels * 0.05);
    // As dark as the cached shadow, and no pixel darkened twice (two faces over it: ~0.75 x darker).
    EXPECT_GE(mover.darkest, still.darkest - 10);
    EXPECT_GE(mirrored.darkest, still.darkest - 10);
    EXPECT_NEAR(mover.lightest, still.lightest, 15);
}

// The multisampled picture drawn in strips through a strip-sized target lands where the whole one
// does: any row off at a seam, or a strip's projection off, would show on the edges crossing them.
TEST(RendererGl, MultisampledPictureInStripsMatchesTheWholeOne) {
    Window window;
    if (!OpenHidden(window, 180, 320)) GTEST_SKIP() << "no display or no OpenGL";
    const glm::ivec2 size = window.DrawableSize();
    auto draw = [&](int strips, bool antiAlias = true) {
        Renderer renderer;
        RendererConfig rc;
        rc.sceneScale = 0.5f;
        rc.multisampleStrips = strips;
        rc.antiAlias = antiAlias;
        EXPECT_TRUE(renderer.Init(rc));
        const MeshId ground = renderer.CreateMesh(MakePlaneMesh(glm::vec2(30.0f), glm::vec4(0.95f, 0.83f, 0.6f, 1.0f)));
        const MeshId slab = renderer.CreateMesh(MakeBoxMesh({3.0f, 2.5f, 0.3f}, glm::vec4(0.2f, 0.22f, 0.3f, 1.0f)));
        const StaticBatchId wall = renderer.CreateBoxBatch({0.5f, 0.25f, 0.25f}, {0.88f, 0.41f, 0.25f, 1.0f},
                                                           {0.66f, 0.26f, 0.16f, 1.0f});
        for (int i = 0; i < 40; ++i)
            renderer.AddBox(wall, glm::translate(glm::mat4(1.0f), glm::vec3(-2.0f + 0.5f * float(i % 8), 0.125f + 0.25f * float(i / 8), 1.0f)));
        std::vector<unsigned char> px;
        for (int frame = 0; frame < 3; ++frame) {  // drawn straight in, the picture drawn, then copied
            renderer.BeginFrame(size, ViewCamera::LookAt({5.0f, 6.0f, 9.0f}, {0.0f, 1.0f, 0.0f}), Lighting{});
            renderer.DrawMesh(ground, glm::mat4(1.0f), glm::vec4(1.0f), kDrawStatic | kDrawCastShadow);
            renderer.DrawMesh(slab, glm::rotate(glm::translate(glm::mat4(1.0f), {0.5f, 1.25f, -1.0f}), 0.5f, glm::vec3(0, 1, 0)),
                              glm::vec4(1.0f), kDrawStatic | kDrawCastShadow);
            renderer.DrawBatch(wall);
            renderer.EndFrame();
            EXPECT_EQ(renderer.Stats().staticPictureRedrawn, frame == 1);
            px = Capture(window, "render_strips_test.png");
            window.Swap();
        }
        renderer.Shutdown();
        return px;
    };
    const std::vector<unsigned char> whole = draw(1), strips = draw(4), uneven = draw(3), hard = draw(4, false);
    ASSERT_EQ(whole.size(), size_t(size.x) * size_t(size.y) * 4);
    // Where the picture's darkness sits on the screen: smoothing edges leaves it in place, a picture
    // shifted by a row of its own would move it by a window pixel or more.
    auto darkness = [&](const std::vector<unsigned char>& px) {
        glm::dvec2 sum(0.0);
        double weight = 0.0;
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                const double w = 255.0 - double(px[(size_t(y) * size_t(size.x) + size_t(x)) * 4 + 1]);
                sum += w * glm::dvec2(x, y);
                weight += w;
            }
        return sum / weight;
    };
    const glm::dvec2 hardCentre = darkness(hard);
    for (const auto* px : {&whole, &strips, &uneven}) {
        ASSERT_EQ(px->size(), whole.size());
        // The sky's gradient bands are laid per strip, a shade apart at most; edges would be far more.
        int most = 0;
        for (size_t i = 0; i < whole.size(); ++i) most = std::max(most, std::abs(int(whole[i]) - int((*px)[i])));
        EXPECT_LE(most, 3);
        const glm::dvec2 centre = darkness(*px);
        EXPECT_NEAR(centre.x, hardCentre.x, 0.3);
        EXPECT_NEAR(centre.y, hardCentre.y, 0.3);
    }
}

// Bricks settling into a kept anti-aliased picture: the next picture is drawn a piece per frame after
// the frame that redraws the shadow map, the new bricks are drawn over the old picture meanwhile, and
// from the frame it is swapped in the screen is the one a whole redraw gives, pixel for pixel.
TEST(RendererGl, SettledBricksShowInEveryFrameWhileThePictureIsRedrawnAPieceAFrame) {
    Window window;
    if (!OpenHidden(window, 180, 320)) GTEST_SKIP() << "no display or no OpenGL";
    const glm::ivec2 size = window.DrawableSize();
    constexpr int kFrames = 22;
    struct Run {
        std::vector<std::vector<unsigned char>> frames;
        std::vector<RenderStats> stats;
        std::vector<glm::ivec2> newBricks;  // window pixels at the front faces of the added bricks
    };
    // Four bricks on top of a wall before each frame in `addAt`, a course higher each time.
    auto run = [&](bool spread, const std::vector<int>& addAt) {
        Run out;
        Renderer renderer;
        RendererConfig rc;
        rc.sceneScale = 0.5f;
        rc.multisampleStrips = 4;
        rc.spreadPictureRedraw = spread;
        rc.spreadPieces = 8;
        EXPECT_TRUE(renderer.Init(rc));
        const MeshId ground = renderer.CreateMesh(MakePlaneMesh(glm::vec2(30.0f), glm::vec4(0.95f, 0.83f, 0.6f, 1.0f)));
        const MeshId body = renderer.CreateMesh(MakeCapsuleMesh(0.3f, 1.0f, 8, 2, glm::vec4(1.0f)));
        const StaticBatchId wall = renderer.CreateBoxBatch({0.5f, 0.25f, 0.25f}, {0.88f, 0.41f, 0.25f, 1.0f},
                                                           {0.66f, 0.26f, 0.16f, 1.0f});
        auto brickAt = [](int i, int course) {
            return glm::vec3(-1.0f + 0.5f * float(i) + (course % 2) * 0.25f, 0.125f + 0.25f * float(course), 1.0f);
        };
        for (int course = 0; course < 4; ++course)
            for (int i = 0; i < 5; ++i) renderer.AddBox(wall, glm::translate(glm::mat4(1.0f), brickAt(i, course)));
        int course = 4;
        std::vector<glm::vec3> added;
        const ViewCamera camera = ViewCamera::LookAt({1.5f, 3.0f, 7.0f}, {0.0f, 1.0f, 0.0f});
        for (int frame = 0; frame < kFrames; ++frame) {
            if (std::find(addAt.begin(), addAt.end(), frame) != addAt.end()) {
                for (int i = 0; i < 4; ++i) {
                    renderer.AddBox(wall, glm::translate(glm::mat4(1.0f), brickAt(i, course)));
                    added.push_back(brickAt(i, course) + glm::vec3(0.0f, 0.0f, 0.125f));
                }
                ++course;
            }
            renderer.BeginFrame(size, camera, Lighting{});
            renderer.DrawMesh(ground, glm::mat4(1.0f), glm::vec4(1.0f), kDrawStatic | kDrawCastShadow);
            renderer.DrawBatch(wall);
            // A worker walks by: the frames in between start from the old picture and add the movers.
            renderer.DrawMesh(body, glm::translate(glm::mat4(1.0f), {3.0f - 0.08f * float(frame), 0.5f, 2.0f}),
                              {0.2f, 0.5f, 1.0f, 1.0f});
            if (frame == kFrames - 1)
                for (const glm::vec3& p : added)
                    out.newBricks.push_back(glm::ivec2(glm::round(renderer.CanvasToScreen(glm::vec2(renderer.WorldToCanvas(p))))));
            renderer.EndFrame();
            out.stats.push_back(renderer.Stats());
            out.frames.push_back(Capture(window, "render_spread_test.png"));
            window.Swap();
        }
        renderer.Shutdown();
        return out;
    };
    struct Case {
        const char* name;
        std::vector<int> addAt;
        std::vector<int> swaps;  // the frames that finish a picture: the eight before each draw its pieces
    };
    // Bricks added while a picture is drawn wait for the next one, which starts after the swap.
    const Case cases[] = {{"one group", {3}, {11}}, {"more while it is drawn", {3, 5}, {11, 20}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Run spread = run(true, c.addAt), whole = run(false, c.addAt);
        ASSERT_EQ(spread.newBricks.size(), 4 * c.addAt.size());
        auto at = [&](const std::vector<unsigned char>& px, glm::ivec2 p) {
            const size_t i = (size_t(std::clamp(p.y, 0, size.y - 1)) * size_t(size.x) + size_t(std::clamp(p.x, 0, size.x - 1))) * 4;
            return glm::ivec3(px[i], px[i + 1], px[i + 2]);
        };
        auto drawsPiece = [&](int f) {
            for (int s : c.swaps)
                if (f > s - 8 && f <= s) return true;
            return false;
        };
        for (int f = 0; f < kFrames; ++f) {
            SCOPED_TRACE(f);
            const RenderStats& st = spread.stats[size_t(f)];
            ASSERT_EQ(spread.frames[size_t(f)].size(), size_t(size.x) * size_t(size.y) * 4);
            const bool swap = std::find(c.swaps.begin(), c.swaps.end(), f) != c.swaps.end();
            // The first picture is drawn whole, in strips; then one piece a frame, swapped in when complete.
            ASSERT_EQ(st.staticPictureRedrawn, f == 1 || swap);
            if (f >= 2) {
                ASSERT_EQ(st.picturePiecesDrawn, drawsPiece(f) ? 1 : 0);
                // The frame before a picture's pieces redraws the shadow map (its added bricks cast into it).
                ASSERT_EQ(st.staticShadowRedrawn, drawsPiece(f + 1) && !drawsPiece(f));
            }
            // Until the last swap the bricks come over the old picture; after it only the picture has them.
            ASSERT_EQ(st.boxesOverPicture > 0, f >= c.addAt.front() && f < c.swaps.back());
            // Every added brick is on screen in every frame from the one it was added in, looking as it
            // does in the finished picture (its edges aside: there the picture is smoothed).
            for (size_t b = 0; b < spread.newBricks.size(); ++b) {
                if (f < c.addAt[b / 4]) continue;
                const glm::ivec3 now = at(spread.frames[size_t(f)], spread.newBricks[b]);
                const glm::ivec3 done = at(whole.frames.back(), spread.newBricks[b]);
                const glm::ivec3 before = at(spread.frames[size_t(c.addAt[b / 4] - 1)], spread.newBricks[b]);
                ASSERT_LE(glm::compMax(glm::abs(now - done)), 6) << "brick " << b;
                ASSERT_GT(glm::compMax(glm::abs(before - done)), 30) << "brick " << b << " is not where it was drawn";
            }
            // Before the bricks and from the last swap on, the screen is the one of whole redraws.
            if (f < c.addAt.front() || f >= c.swaps.back()) {
                int differing = 0;
                for (size_t p = 0; p < spread.frames[size_t(f)].size(); ++p)
                    differing += spread.frames[size_t(f)][p] != whole.frames[size_t(f)][p];
                ASSERT_EQ(differing, 0);
            }
        }
    }
}

// Anti-aliasing, measured on the screen: a dark slab turned 20 degrees on the sand, seen from
// straight above at half the window's resolution. Row by row, the left edge's position (where the
// dark coverage ends) should advance by the same amount; aliased, it jumps in scene-texel steps.
TEST(RendererGl, AntiAliasingSmoothsTheStaircaseOfAnEdge) {
    Window window;
    if (!OpenHidden(window, 240, 240)) GTEST_SKIP() << "no display or no OpenGL";
    const glm::ivec2 size = window.DrawableSize();
    auto edgeSteps = [&](bool aa) {
        Renderer renderer;
        RendererConfig rc;
        rc.sceneScale = 0.5f;
        rc.antiAlias = aa;
        EXPECT_TRUE(renderer.Init(rc));
        const glm::vec4 sand(0.95f, 0.83f, 0.6f, 1.0f), slate(0.2f, 0.22f, 0.3f, 1.0f);
        const MeshId ground = renderer.CreateMesh(MakePlaneMesh(glm::vec2(40.0f), sand));
        const MeshId slab = renderer.CreateMesh(MakeBoxMesh({6.0f, 0.2f, 6.0f}, slate));
        Lighting light;
        light.sunDirection = {0.0f, -1.0f, 0.0f};
        light.fog = false;
        const ViewCamera cam = ViewCamera::LookAt({0.0f, 20.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.6f, {0.0f, 0.0f, -1.0f});
        std::vector<unsigned char> px;
        for (int frame = 0; frame < 3; ++frame) {  // the kept picture, then copies of it
            renderer.BeginFrame(size, cam, light);
            renderer.DrawMesh(ground, glm::mat4(1.0f), glm::vec4(1.0f), kDrawStatic | kDrawCastShadow);
            renderer.DrawMesh(slab, glm::rotate(glm::mat4(1.0f), glm::radians(20.0f), glm::vec3(0, 1, 0)),
                              glm::vec4(1.0f), kDrawStatic | kDrawCastShadow);
            renderer.EndFrame();
            px = Capture(window, "render_aa_test.png");
            window.Swap();
        }
        renderer.Shutdown();
        EXPECT_EQ(px.size(), size_t(size.x) * size_t(size.y) * 4);
        // Darkness 0 (sand) to 1 (slab) from the green channel, taken from the picture's own extremes.
        auto green = [&](int x, int y) { return float(px[(size_t(y) * size_t(size.x) + size_t(x)) * 4 + 1]); };
        const float light0 = green(2, 2), dark0 = green(size.x / 2, size.y / 2);
        // For each row along the slab's left edge (below its left corner): the dark coverage left of the middle.
        std::vector<float> edge;
        for (int y = size.y * 42 / 100; y < size.y * 70 / 100; ++y) {
            float dark = 0.0f;
            for (int x = 0; x < size.x / 2; ++x) dark += std::clamp((light0 - green(x, y)) / (light0 - dark0), 0.0f, 1.0f);
            edge.push_back(float(size.x / 2) - dark);
        }
        // How far each row's step is from the average step.
        float mean = (edge.back() - edge.front()) / float(edge.size() - 1), sq = 0.0f;
        for (size_t i = 1; i < edge.size(); ++i) sq += (edge[i] - edge[i - 1] - mean) * (edge[i] - edge[i - 1] - mean);
        return std::sqrt(sq / float(edge.size() - 1));
    };
    const float hard = edgeSteps(false), smooth = edgeSteps(true);
    EXPECT_GT(hard, 0.3f) << "the aliased edge has its staircase";
    EXPECT_LT(smooth, 0.5f * hard) << "hard " << hard << ", smooth " << smooth;
}

}  // namespace
}  // namespace engine
