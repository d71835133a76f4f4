// A big crew's shower of money popups, drawn through a hidden window: the building stays in sight and
// the popups keep off the interface and the screen's edges. Each frame is drawn twice, with and without
// the popups, so what they cover is read from the pixels. Skips itself when no display can be opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/world/game_world.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/platform/window.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui.h"
#include "game/state/game_manager.h"
#include "game/view/scene_view.h"

namespace {

namespace fs = std::filesystem;
constexpr float kDt = 1.0f / 60.0f;

// Pixels of the drawable, one flag each.
struct Mask {
    Mask(int w, int h) : width(w), height(h), on(size_t(w) * size_t(h), 0) {}
    void Triangle(glm::vec2 a, glm::vec2 b, glm::vec2 c) {
        const auto edge = [](glm::vec2 p, glm::vec2 q, glm::vec2 r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
        const float area = edge(a, b, c);
        if (std::abs(area) < 1e-6f) return;
        const int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x}))));
        const int x1 = std::min(width - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
        const int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y}))));
        const int y1 = std::min(height - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const glm::vec2 p(float(x) + 0.5f, float(y) + 0.5f);
                if (edge(b, c, p) / area >= 0 && edge(c, a, p) / area >= 0 && edge(a, b, p) / area >= 0)
                    on[size_t(y) * size_t(width) + size_t(x)] = 1;
            }
    }
    int Count() const { return int(std::count(on.begin(), on.end(), uint8_t(1))); }
    int width, height;
    std::vector<uint8_t> on;
};

struct Shape {
    const char* name;
    glm::ivec2 size;
    engine::Insets insets;  // drawable pixels
};

class PopupCover : public ::testing::Test {
protected:
    void SetUp() override { engine::SetLogSink([](const std::string&) {}); }
    void TearDown() override {
        Close();
        engine::SetLogSink(nullptr);
    }
    bool Open(const Shape& shape) {
        engine::WindowConfig wc;
        wc.width = shape.size.x;
        wc.height = shape.size.y;
        wc.hidden = true;
        wc.vsync = false;
        if (!window.Open(wc)) return false;
        engine::RendererConfig rc;
        rc.fontPath = BRICK_TEST_FONT;
        EXPECT_TRUE(renderer.Init(rc));
        dir = fs::temp_directory_path() / ("brick_popups_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        screen = engine::FitScreen(window.DrawableSize(), shape.insets);
        return true;
    }
    void Close() {
        view.reset();
        world.reset();
        renderer.Shutdown();
        window.Close();
        if (!dir.empty()) fs::remove_all(dir);
    }
    void Start(const std::string& save) {
        engine::WriteFileAtomic((dir / "GameData.txt").string(), save);
        content::WorldOptions o;
        o.dataDir = dir.string();
        world = std::make_unique<content::GameWorld>(o);
        world->SetScreen(screen);
        view = std::make_unique<brick::SceneView>(renderer);
        view->Attach(world->Scene());
    }
    // Where a world point lands on the drawable, for the frame just drawn.
    glm::vec2 OnScreen(glm::vec3 p) const { return glm::vec2(renderer.WorldToCanvas(p)) * renderer.CanvasScale(); }
    // The building as drawn now: the bricks laid on it (and those on their way to their place).
    Mask Building() const {
        const glm::ivec2 size = window.DrawableSize();
        Mask m(size.x, size.y);
        engine::GameObject* site = brick::GameManager::instance->buildingManager.Get();
        const auto mesh = world->Scene().GetResources().Load<engine::MeshData>("brick");
        if (!site || !mesh) return m;
        std::vector<glm::vec2> at(mesh->vertices.size());
        for (int i = 0; i < site->ChildCount(); ++i) {
            engine::GameObject* b = site->Child(i);
            if (b->Tag() != "Brick" || b->ChildCount() < 1) continue;
            const glm::mat4 w = b->Child(0)->LocalToWorld();
            for (size_t v = 0; v < at.size(); ++v) at[v] = OnScreen(glm::vec3(w * glm::vec4(mesh->vertices[v].position, 1.0f)));
            for (size_t t = 0; t + 2 < mesh->indices.size(); t += 3)
                m.Triangle(at[mesh->indices[t]], at[mesh->indices[t + 1]], at[mesh->indices[t + 2]]);
        }
        return m;
    }
    // The rectangle of a named interface element, in drawable pixels (x0, y0, x1, y1, top-left origin).
    glm::vec4 Rect(const std::string& name) {
        engine::GameObject* found = nullptr;
        std::function<void(engine::GameObject&)> walk = [&](engine::GameObject& o) {
            if (o.Name() == name && !found) found = &o;
            for (int i = 0; i < o.ChildCount(); ++i) walk(*o.Child(i));
        };
        engine::GameObject& canvas = *world->Ui().canvas.Get();
        walk(canvas);
        EXPECT_NE(found, nullptr) << name;
        const glm::vec4 r = found ? engine::SubtreeRect(*found) : glm::vec4(0.0f);
        const float h = canvas.GetComponent<engine::Canvas>()->size.y, k = renderer.CanvasScale();
        return glm::vec4(r.x, h - (r.y + r.w), r.x + r.z, h - r.y) * k;
    }

    engine::Window window;
    engine::Renderer renderer;
    engine::ScreenLayout screen;
    fs::path dir;
    std::unique_ptr<content::GameWorld> world;
    std::unique_ptr<brick::SceneView> view;
};

// Twelve top-tier workers lay 27 bricks a trip each on a building going up, and every brick shows its
// "+3.0$": in every frame at least half of the building's pixels are still the building's, and no
// popup lies over the top bar, the buttons or the speed-up reminder, or touches the screen's edge.
// At 9:16, and at 9:19.5 with a notch and a home bar.
TEST_F(PopupCover, ABigCrewsPopupsLeaveTheBuildingInSightAndKeepOffTheInterface) {
    const Shape shapes[] = {{"9:16", {360, 640}, {}}, {"9:19.5 notch", {360, 780}, {0, 22, 0, 17}}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        if (!Open(shape)) GTEST_SKIP() << "no display or no OpenGL";
        Start("{\"worker\":0,\"worker2\":0,\"worker25\":0,\"worker3\":0,\"worker4\":12,\"income\":3,\"sellIndex\":2,"
              "\"brickPointIndex\":300,\"tapIndex\":10,\"totalMoney\":0}");
        const int width = window.DrawableSize().x, height = window.DrawableSize().y;
        std::vector<unsigned char> with, without;
        auto frame = [&](bool draw, bool measure) {
            world->Frame(kDt);
            if (!draw) return;
            view->ShowWorldLabels(true);
            view->Draw(screen);
            if (!measure) return;
            ASSERT_TRUE(window.ReadPixels(with));
            view->ShowWorldLabels(false);
            view->Draw(screen);
            ASSERT_TRUE(window.ReadPixels(without));
        };
        // The crew walks to the truck and back: the first popups after about five seconds. The view
        // comes in a second before (as after a restart), then every frame is looked at for four.
        for (int i = 0; i < int(6.0f / kDt); ++i) frame(i >= int(5.0f / kDt), false);
        const glm::vec4 top = Rect("Progress"), buttons = Rect("Buttons"), reminder = Rect("TapToSpeedUp");
        int mostPopupPixels = 0;
        for (int f = 0; f < int(4.0f / kDt); ++f) {
            frame(true, true);
            const Mask building = Building();
            int covered = 0, popupPixels = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
                    int d = 0;
                    for (int c = 0; c < 3; ++c) d += std::abs(int(with[i + c]) - int(without[i + c]));
                    if (d <= 36) continue;
                    ++popupPixels;
                    covered += building.on[size_t(y) * size_t(width) + size_t(x)];
                    const glm::vec2 p(float(x) + 0.5f, float(y) + 0.5f);
                    ASSERT_GT(p.y, top.w) << "over the top bar, frame " << f << " at " << x << "," << y;
                    ASSERT_LT(p.y, buttons.y) << "over the buttons, frame " << f << " at " << x << "," << y;
                    ASSERT_FALSE(p.x > reminder.x && p.x < reminder.z && p.y > reminder.y && p.y < reminder.w)
                        << "over the reminder, frame " << f << " at " << x << "," << y;
                    ASSERT_TRUE(x > 1 && x < width - 2 && y > 1 && y < height - 2)
                        << "cut by the screen's edge, frame " << f << " at " << x << "," << y;
                }
            const int buildingPixels = building.Count();
            ASSERT_GT(buildingPixels, width * height / 50) << "the building is in the picture, frame " << f;
            mostPopupPixels = std::max(mostPopupPixels, popupPixels);
            ASSERT_LE(covered, buildingPixels / 2) << "frame " << f << ": " << covered << " of " << buildingPixels
                                                  << " pixels of the building covered";
        }
        EXPECT_GT(mostPopupPixels, 2000) << "the popups were drawn";
        Close();
    }
}

// A new player's crew, with the "TAP TAP TAP!" hint still up: the popups of the bricks laid around it
// are nudged off the hint, never drawn over its words, at every phone shape.
TEST_F(PopupCover, PopupsKeepOffTheFirstUseHint) {
    const Shape shapes[] = {
        {"9:16", {360, 640}, {}}, {"9:19.5 notch", {360, 780}, {0, 22, 0, 17}}, {"9:21", {360, 840}, {0, 22, 0, 17}}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        if (!Open(shape)) GTEST_SKIP() << "no display or no OpenGL";
        Start("{\"worker\":2,\"worker2\":4,\"sellIndex\":1,\"brickPointIndex\":0,\"tapIndex\":0,\"totalMoney\":0}");
        const int width = window.DrawableSize().x;
        std::vector<unsigned char> with, without;
        int popupPixels = 0;
        // The first bricks land after a few seconds. The view comes in a second before the frames are
        // looked at (every other one from then on), as after a restart.
        for (int f = 0; f < int(10.0f / kDt); ++f) {
            world->Frame(kDt);
            if (f < int(2.0f / kDt)) continue;
            view->ShowWorldLabels(true);
            view->Draw(screen);
            if (f < int(3.0f / kDt) || f % 2) continue;
            ASSERT_TRUE(window.ReadPixels(with));
            view->ShowWorldLabels(false);
            view->Draw(screen);
            ASSERT_TRUE(window.ReadPixels(without));
            // A popup's white letters over the hint's words or hand: pixels far brighter with the popups
            // than without (a brick settling between the two draws changes a few by a little).
            const glm::vec4 hint = Rect("TapTapTap");
            ASSERT_GT(hint.z - hint.x, 10.0f) << "the hint is up";
            int over = 0;
            for (int y = std::max(0, int(hint.y)); y < int(hint.w); ++y)
                for (int x = std::max(0, int(hint.x)); x < std::min(width, int(hint.z)); ++x) {
                    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
                    int d = 0;
                    for (int c = 0; c < 3; ++c) d += int(with[i + c]) - int(without[i + c]);
                    over += d > 240;
                }
            ASSERT_LT(over, 8) << "a popup over the hint, frame " << f;
            for (size_t i = 0; i < with.size(); i += 3)
                popupPixels += std::abs(int(with[i]) - int(without[i])) > 12;
        }
        EXPECT_GT(popupPixels, 1000) << "the popups were drawn";
        Close();
    }
}

}  // namespace
