// The whole game on every phone shape, headless: the interface laid out as the window lays it out
// (with the real font's measure), checked by its rectangles; the camera's framing checked by where
// the building and the truck land on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/world/game_world.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/font.h"
#include "engine/render/mesh.h"
#include "engine/render/scene_components.h"
#include "engine/ui/ui.h"
#include "game/state/building_stage.h"
#include "game/state/game_manager.h"
#include "tests/content/world/world_from_save.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

struct Shape {
    const char* name;
    glm::ivec2 drawable;
    engine::Insets insets;  // drawable pixels
    float leastScale = 0.0f;  // as a browser asks for it (FrameInput::leastCanvasScale)
};
// The browser's least canvas scale at a device pixel ratio of 3 (kLeastCssPixelsPerCanvasPixel in
// app/web_main.cpp).
constexpr float kSidewaysLeastScale = 3.0f * 0.335f;
// 9:16, 9:19.5 with a notch and a home bar, 9:20, 9:21 with both, a 3:4 tablet, a landscape window, a
// phone held sideways in the browser (852 x 393 CSS pixels at a ratio of 3, the notch at a side).
const Shape kShapes[] = {
    {"9:16", {720, 1280}, {}},
    {"9:19.5 notch", {1080, 2340}, {0, 132, 0, 51}},
    {"9:20", {1080, 2400}, {}},
    {"9:21 notch", {1080, 2520}, {0, 132, 0, 51}},
    {"3:4", {1536, 2048}, {}},
    {"landscape", {1920, 1080}, {}},
    {"phone sideways", {2556, 1179}, {132, 0, 132, 63}, kSidewaysLeastScale},
};

glm::vec4 Rect(const engine::GameObject& o) { return engine::SubtreeRect(o); }
bool Overlap(glm::vec4 a, glm::vec4 b) { return a.x < b.x + b.z && b.x < a.x + a.z && a.y < b.y + b.w && b.y < a.y + a.w; }
bool Inside(glm::vec4 a, glm::vec4 outer) {
    return a.x >= outer.x - 0.5f && a.y >= outer.y - 0.5f && a.x + a.z <= outer.x + outer.z + 0.5f &&
           a.y + a.w <= outer.y + outer.w + 0.5f;
}

class Shapes : public test_support::WorldFromSave {
protected:
    Shapes() : WorldFromSave("shapes") {}
    void SetUp() override {
        WorldFromSave::SetUp();
        ASSERT_TRUE(font.Load(BRICK_TEST_FONT));
    }
    // The screen as the window gives it, and the layout the view makes for it, with the font.
    void Show(const Shape& s) {
        screen = engine::FitScreen(s.drawable, s.insets, engine::kWidestGameAspect, s.leastScale);
        world->SetScreen(screen);
        Layout();
    }
    void Layout() {
        engine::LayoutCanvas(*Canvas(), screen, [this](std::string_view t, float size) { return font.Measure(t, size); });
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            world->Frame(kDt);
            Layout();
        }
    }
    engine::GameObject* Canvas() { return world->Ui().canvas.Get(); }
    engine::GameObject& Ui(const std::string& name) {
        engine::GameObject* found = nullptr;
        std::function<void(engine::GameObject&)> walk = [&](engine::GameObject& o) {
            if (o.Name() == name && !found) found = &o;
            for (int i = 0; i < o.ChildCount(); ++i) walk(*o.Child(i));
        };
        walk(*Canvas());
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    glm::vec4 Safe() { return Canvas()->GetComponent<engine::Canvas>()->safeArea; }
    // A world point on the screen, in canvas coordinates (bottom-left origin).
    glm::vec2 OnCanvas(glm::vec3 p) {
        const engine::ViewCamera cam = engine::ViewCameraOf(*world->Ui().camera.Get());
        const glm::vec2 view(float(screen.view.z), float(screen.view.w));
        const glm::vec3 s = engine::WorldToScreen(cam, view, p);
        EXPECT_GT(s.z, 0.0f);
        return {s.x / screen.scale, screen.canvasSize.y - s.y / screen.scale};
    }
    // The corners of every mesh under an object, active or not, in the world.
    std::vector<glm::vec3> MeshCorners(engine::GameObject& root) {
        std::vector<glm::vec3> out;
        std::function<void(engine::GameObject&)> walk = [&](engine::GameObject& o) {
            if (auto* mr = o.GetComponent<engine::MeshRenderer>())
                if (auto mesh = world->Scene().GetResources().Load<engine::MeshData>(mr->mesh)) {
                    glm::vec3 lo(1e9f), hi(-1e9f);
                    for (const auto& v : mesh->vertices) {
                        lo = glm::min(lo, v.position);
                        hi = glm::max(hi, v.position);
                    }
                    for (int i = 0; i < 8; ++i)
                        out.push_back(glm::vec3(o.LocalToWorld() *
                                                glm::vec4(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z, 1)));
                }
            for (int i = 0; i < o.ChildCount(); ++i) walk(*o.Child(i));
        };
        walk(root);
        return out;
    }
    // Every corner of the stage's building (finished model and site) and of the truck is on the
    // screen between the progress bar and the buttons, inside the safe area.
    // Within four metres of the yard's framed things (the truck, the brick targets, the building): where
    // the framing shows a standing worker.
    bool ByTheYard(glm::vec3 p) {
        std::vector<glm::vec3> corners = MeshCorners(*world->Scene().Find("Truck"));
        for (int k = 1; k <= 12; ++k) corners.push_back(world->Scene().FindAny("target" + std::to_string(k))->Position());
        const auto stage = brick::StageOfLevel(world->Data().sellIndex).value();
        for (const char* name : {"Building", "BuildingElements"})
            for (const glm::vec3& c : MeshCorners(*world->Scene().FindAny(name + std::to_string(stage)))) corners.push_back(c);
        glm::vec2 lo(1e9f), hi(-1e9f);
        for (const glm::vec3& c : corners) {
            lo = glm::min(lo, glm::vec2(c.x, c.z));
            hi = glm::max(hi, glm::vec2(c.x, c.z));
        }
        return p.x >= lo.x - 4.0f && p.x <= hi.x + 4.0f && p.z >= lo.y - 4.0f && p.z <= hi.y + 4.0f;
    }
    void ExpectFramed(int stage, bool fills = true) {
        const glm::vec4 safe = Safe();
        const float top = Rect(Ui("Progress")).y, bottom = Rect(Ui("Buttons")).y + Rect(Ui("Buttons")).w;
        std::vector<glm::vec3> points = MeshCorners(*world->Scene().Find("Truck"));
        for (const char* name : {"Building", "BuildingElements"}) {
            engine::GameObject* o = nullptr;
            world->Scene().ForEachObject([&](engine::GameObject& g) {
                if (g.Name() == name + std::to_string(stage)) o = &g;
            });
            ASSERT_NE(o, nullptr);
            for (const glm::vec3& p : MeshCorners(*o)) points.push_back(p);
        }
        glm::vec2 lo(1e9f), hi(-1e9f);
        for (const glm::vec3& p : points) {
            const glm::vec2 c = OnCanvas(p);
            lo = glm::min(lo, c);
            hi = glm::max(hi, c);
        }
        EXPECT_GE(lo.x, safe.x);
        EXPECT_LE(hi.x, safe.x + safe.z);
        EXPECT_GE(lo.y, bottom);
        EXPECT_LE(hi.y, top);
        // And it fills the band along one axis: no shape gets a tiny yard.
        if (!fills) return;
        EXPECT_TRUE(hi.x - lo.x > 0.8f * safe.z || hi.y - lo.y > 0.8f * (top - bottom))
            << (hi.x - lo.x) << " x " << (hi.y - lo.y);
    }
    engine::Font font;
    engine::ScreenLayout screen;
};

TEST_F(Shapes, TheInterfaceFitsTheSafeAreaWithoutOverlapOnEveryShape) {
    Start("{\"sellIndex\":1,\"brickPointIndex\":10,\"tapIndex\":0,\"totalMoney\":123456789012}");
    Frames(2);
    // Everything that may show, shown at once; pairs that never show together are let be.
    const std::vector<std::string> names = {"Progress", "SettingsButton", "Coin", "HireButton", "MergeButton",
                                            "IncomeButton", "SellButton", "TapTapTap", "TapToSpeedUp", "SpeedMeter",
                                            "SaleNote"};
    const std::vector<std::pair<std::string, std::string>> apart = {
        {"SellButton", "TapToSpeedUp"},  // the reminder never shows during a sale,
        {"SellButton", "SpeedMeter"},    // nor the meter,
        {"SaleNote", "TapToSpeedUp"},    // which the sale's note over the buttons shows in,
        {"SaleNote", "SpeedMeter"},
        {"TapToSpeedUp", "SpeedMeter"},  // which steps aside for the reminder,
        {"TapTapTap", "TapToSpeedUp"},   // and the reminder only once the first-use hint is gone
    };
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        Show(shape);
        for (const char* hidden : {"SellButton", "TapToSpeedUp", "SpeedMeter", "SaleNote"}) Ui(hidden).SetActive(true);
        Layout();
        std::vector<glm::vec4> rects;
        for (const std::string& n : names) rects.push_back(Rect(Ui(n)));
        // The money's own text box at its fitted size: twelve digits and the decimal.
        engine::GameObject& money = Ui("TotalMoney");
        const auto& t = *money.GetComponent<engine::Text>();
        ASSERT_EQ(t.text.size(), 14u) << t.text;
        const glm::vec4 r = money.GetComponent<engine::UiRect>()->CanvasRect();
        const glm::vec2 box = font.Measure(t.text, t.fontSize * t.fitScale);
        const glm::vec4 text(r.x, r.y + 0.5f * (r.w - box.y), box.x, box.y);
        EXPECT_GT(box.y, 40.0f) << "still big enough to read";
        rects.push_back(text);
        std::vector<std::string> all = names;
        all.push_back("money text");
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_TRUE(Inside(rects[i], Safe())) << all[i];
            EXPECT_GT(rects[i].z * rects[i].w, 0.0f) << all[i];
            for (size_t j = i + 1; j < rects.size(); ++j) {
                const bool exempt = std::find(apart.begin(), apart.end(), std::make_pair(all[i], all[j])) != apart.end() ||
                                    std::find(apart.begin(), apart.end(), std::make_pair(all[j], all[i])) != apart.end();
                if (!exempt) {
                    EXPECT_FALSE(Overlap(rects[i], rects[j])) << all[i] << " and " << all[j];
                }
            }
        }
        // The top group sits at the top of the safe area and the buttons at its bottom: no empty band.
        const glm::vec4 safe = Safe();
        EXPECT_LT(safe.y + safe.w - (rects[1].y + rects[1].w), 40.0f);
        EXPECT_LT(rects[3].y - safe.y, 60.0f);
        for (const char* hidden : {"SellButton", "TapToSpeedUp", "SpeedMeter", "SaleNote"}) Ui(hidden).SetActive(false);
    }
}

// Every label of the interface, shown or not, at least 9 CSS pixels tall (its font size on the screen)
// on each shape as a real screen has it: drawable pixels over its device pixel ratio.
TEST_F(Shapes, NoLabelIsSmallerThanNineCssPixelsOnAnyShape) {
    struct Screen {
        const char* name;
        glm::ivec2 drawable;
        float ratio;  // device pixels per CSS pixel
        engine::Insets insets;
        float leastScale = 0.0f;
    };
    const Screen screens[] = {
        {"9:16 phone, 360 x 640", {720, 1280}, 2.0f, {}},
        {"9:19.5 phone with a notch, 360 x 780", {1080, 2340}, 3.0f, {0, 132, 0, 51}},
        {"9:21 phone with a notch, 360 x 840", {1080, 2520}, 3.0f, {0, 132, 0, 51}},
        {"3:4 tablet, 768 x 1024", {1536, 2048}, 2.0f, {}},
        {"landscape window, 1280 x 720", {1280, 720}, 1.0f, {}},
        {"phone held sideways, 852 x 393", {2556, 1179}, 3.0f, {132, 0, 132, 63}, kSidewaysLeastScale},
    };
    Start("{\"sellIndex\":1,\"brickPointIndex\":10,\"tapIndex\":0,\"totalMoney\":123456789012}");
    Frames(2);
    for (const Screen& shape : screens) {
        SCOPED_TRACE(shape.name);
        Show({shape.name, shape.drawable, shape.insets, shape.leastScale});
        for (const char* hidden : {"SellButton", "TapToSpeedUp", "SpeedMeter"}) Ui(hidden).SetActive(true);
        Layout();
        float least = 1e9f;
        std::string smallest;
        std::function<void(engine::GameObject&)> walk = [&](engine::GameObject& o) {
            if (const auto* t = o.GetComponent<engine::Text>(); t && !t->text.empty()) {
                const float css = t->fontSize * t->fitScale * screen.scale / shape.ratio;
                if (css < least) {
                    least = css;
                    smallest = o.Name() + " \"" + t->text + "\"";
                }
            }
            for (int i = 0; i < o.ChildCount(); ++i) walk(*o.Child(i));
        };
        walk(*Canvas());
        EXPECT_GE(least, 9.0f) << smallest;
        for (const char* hidden : {"SellButton", "TapToSpeedUp", "SpeedMeter"}) Ui(hidden).SetActive(false);
    }
}

// The "While you were away" card may open over a finished building: it leaves the sell button and the
// money label it counts into in sight, on every shape.
TEST_F(Shapes, TheAwayCardLeavesTheSellButtonAndTheMoneyInSight) {
    Start("{\"sellIndex\":1,\"brickPointIndex\":405,\"tapIndex\":5}");
    Frames(40);
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        Show(shape);
        Ui("AwayCard").SetActive(true);
        Frames(1);
        const glm::vec4 card = Rect(Ui("Card"));
        EXPECT_TRUE(Inside(card, Safe()));
        ASSERT_TRUE(Ui("SellButton").ActiveInHierarchy());
        EXPECT_FALSE(Overlap(card, Rect(Ui("SellButton"))));
        // Where the screen leaves room for it between the sell button and the top group (all but a phone
        // held sideways), the money it counts into is in sight too.
        const float room = Rect(Ui("Progress")).y - (Rect(Ui("SellButton")).y + Rect(Ui("SellButton")).w);
        if (room > card.w + 32.0f)
            for (const char* other : {"MoneyDisplay", "Progress"}) EXPECT_FALSE(Overlap(card, Rect(Ui(other)))) << other;
        Ui("AwayCard").SetActive(false);
    }
}

TEST_F(Shapes, EveryStageIsFramedBetweenTheTopGroupAndTheButtonsAndStaysSoAfterAnOrbit) {
    for (int stage = 1; stage <= 5; ++stage) {
        SCOPED_TRACE(testing::Message() << "stage " << stage);
        Start("{\"sellIndex\":" + std::to_string(stage) + ",\"brickPointIndex\":0}");
        for (const Shape& shape : kShapes) {
            SCOPED_TRACE(shape.name);
            Show(shape);
            Frames(2);
            ExpectFramed(stage);
        }
    }
    // An orbit on the tallest building: a drag across half the screen, held past the hold delay,
    // then a second for the framing to follow.
    for (const Shape& shape : {kShapes[0], kShapes[3], kShapes[5]}) {
        SCOPED_TRACE(shape.name);
        Start("{\"sellIndex\":5,\"brickPointIndex\":0}");
        Show(shape);
        Frames(2);
        engine::Input& in = world->Input();
        const glm::vec2 v = in.Viewport();
        engine::GameObject* cam = world->Ui().camera.Get();
        const glm::quat before = cam->Rotation();
        for (int i = 0; i <= 40; ++i) {
            const float u = std::max(0.0f, float(i - 15) / 25.0f);
            in.SetPointer(i < 40, {v.x * (0.25f + 0.5f * u), v.y * 0.55f});
            Frames(1);
        }
        EXPECT_LT(std::abs(glm::dot(before, cam->Rotation())), 0.9f) << "the view turned";
        Frames(60);
        ExpectFramed(5);
    }
}

// A drag turns the view; the framing follows it frame by frame, so the truck and the building never
// leave the picture, also while the finger moves fast.
TEST_F(Shapes, TheTruckAndTheBuildingStayInThePictureThroughoutADrag) {
    for (const Shape& shape : {kShapes[0], kShapes[1]}) {
        SCOPED_TRACE(shape.name);
        Start("{\"sellIndex\":3,\"brickPointIndex\":0}");
        Show(shape);
        Frames(2);
        engine::Input& in = world->Input();
        const glm::vec2 v = in.Viewport();
        // Held past the hold delay, then swept across the screen and back in half a second each way.
        for (int i = 0; i <= 90; ++i) {
            const float u = i < 15 ? 0.0f : i < 45 ? float(i - 15) / 30.0f : 1.0f - float(i - 45) / 30.0f;
            in.SetPointer(i < 90, {v.x * (0.15f + 0.7f * std::clamp(u, 0.0f, 1.0f)), v.y * 0.55f});
            Frames(1);
            if (i > 15) {
                SCOPED_TRACE(testing::Message() << "frame " << i);
                ExpectFramed(3, /*fills=*/false);
            }
        }
    }
}

// Around a finished building the crew stands where it was stopped: every worker standing by the yard
// is in the picture, inside the safe area between the top group and the buttons, and none behind the
// sell button.
TEST_F(Shapes, TheIdleCrewAroundAFinishedBuildingIsInThePictureAndNotBehindSell) {
    const char* saves[] = {
        "{\"tapIndex\":5,\"sellIndex\":2,\"brickPointIndex\":700,\"worker\":2,\"worker2\":3,\"worker25\":3,"
        "\"worker3\":2,\"worker4\":2,\"totalMoney\":0}",
        "{\"tapIndex\":5,\"sellIndex\":4,\"brickPointIndex\":3900,\"worker\":0,\"worker2\":2,\"worker25\":2,"
        "\"worker3\":4,\"worker4\":4,\"totalMoney\":0}",
    };
    for (const char* save : saves)
        for (const Shape& shape : {kShapes[0], kShapes[1]}) {
            SCOPED_TRACE(shape.name);
            Start(save);
            Show(shape);
            Frames(1);
            int frames = 0;
            while (!brick::GameManager::instance->isSell && frames++ < 60 * 30) Frames(1);
            ASSERT_TRUE(brick::GameManager::instance->isSell) << "the building was finished";
            const char* tags[] = {"WorkerParent", "Worker2Parent", "Worker25Parent", "Worker3Parent", "Worker4Parent"};
            std::vector<glm::vec3> stoppedAt;
            Frames(1);  // the workers take the stop up in their next frame
            for (const char* tag : tags)
                if (engine::GameObject* parent = world->Scene().FindWithTag(tag))
                    for (int i = 0; i < parent->ChildCount(); ++i) stoppedAt.push_back(parent->Child(i)->Position());
            Frames(90);  // the pop of the button, the framing eased in
            size_t w = 0;
            for (const char* tag : tags)
                if (engine::GameObject* parent = world->Scene().FindWithTag(tag))
                    for (int i = 0; i < parent->ChildCount() && w < stoppedAt.size(); ++i, ++w)
                        EXPECT_LT(glm::length(parent->Child(i)->Position() - stoppedAt[w]), 0.01f)
                            << "a worker glided on after the building was finished";
            const glm::vec4 safe = Safe(), sell = Rect(Ui("SellButton"));
            const float top = Rect(Ui("Progress")).y, bottom = Rect(Ui("Buttons")).y + Rect(Ui("Buttons")).w;
            int shown = 0, workers = 0;
            for (const char* tag : tags) {
                engine::GameObject* parent = world->Scene().FindWithTag(tag);
                for (int i = 0; parent && i < parent->ChildCount(); ++i) {
                    ++workers;
                    const glm::vec3 feet = parent->Child(i)->Position();
                    if (!ByTheYard(feet)) continue;
                    ++shown;
                    for (const glm::vec3 p : {feet, feet + glm::vec3(0, 1.2f, 0), feet + glm::vec3(0, 2.0f, 0)}) {
                        const glm::vec2 c = OnCanvas(p);
                        EXPECT_TRUE(c.x >= safe.x && c.x <= safe.x + safe.z && c.y >= bottom && c.y <= top)
                            << "worker at " << feet.x << ", " << feet.z << " drawn at " << c.x << ", " << c.y;
                        EXPECT_FALSE(Inside({c.x, c.y, 0, 0}, sell)) << "behind the sell button: " << feet.x << ", " << feet.z;
                    }
                }
            }
            EXPECT_EQ(workers, 12);
            EXPECT_GE(shown, 10) << "nearly all stand by the yard";
        }
}

// The reminder (in the speed meter's place while it shows) sits over ground nobody walks: a crew of
// twelve works on each shape while the reminder shows (five seconds without a tap), and no worker is
// drawn inside it or the meter's place.
TEST_F(Shapes, TheSpeedUpReminderAndMeterHideNoWorker) {
    Start("{\"sellIndex\":3,\"brickPointIndex\":0,\"worker\":2,\"worker2\":4,\"worker25\":2,\"worker3\":2,\"worker4\":2,"
          "\"tapIndex\":10}");
    Show(kShapes[0]);
    Frames(330);
    int checked = 0;
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        Show(shape);
        for (int f = 0; f < 240; ++f) {
            Frames(1);
            engine::GameObject& remind = Ui("TapToSpeedUp");
            engine::GameObject& meter = Ui("SpeedMeter");
            ASSERT_TRUE(remind.ActiveSelf());
            ASSERT_FALSE(meter.ActiveSelf());
            meter.SetActive(true);
            const glm::vec4 a = Rect(remind), b = Rect(meter);
            meter.SetActive(false);
            for (const char* tag : {"WorkerParent", "Worker2Parent", "Worker25Parent", "Worker3Parent", "Worker4Parent"}) {
                engine::GameObject* parent = world->Scene().FindWithTag(tag);
                for (int i = 0; parent && i < parent->ChildCount(); ++i) {
                    const glm::vec3 feet = parent->Child(i)->Position();
                    for (const glm::vec3 p : {feet, feet + glm::vec3(0, 1.2f, 0), feet + glm::vec3(0, 2.4f, 0)}) {
                        const glm::vec2 c = OnCanvas(p);
                        ASSERT_FALSE(Inside({c.x, c.y, 0, 0}, a)) << "frame " << f << " at " << c.x << ", " << c.y;
                        ASSERT_FALSE(Inside({c.x, c.y, 0, 0}, b)) << "frame " << f << " at " << c.x << ", " << c.y;
                        ++checked;
                    }
                }
            }
        }
    }
    EXPECT_EQ(checked, int(std::size(kShapes)) * 240 * 12 * 3);
}

}  // namespace
