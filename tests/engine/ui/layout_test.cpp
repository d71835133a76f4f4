// Where the game goes on a screen, and how the canvas lays itself out there.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/ui/ui.h"

namespace {

using namespace engine;

TEST(FitScreen, EveryShapeGetsItsViewCanvasAndSafeArea) {
    struct Case {
        glm::ivec2 drawable;
        Insets insets;
        glm::ivec4 view;
        glm::vec2 canvas;
        glm::vec4 safe;  // canvas coordinates, bottom-left origin
    };
    const Case cases[] = {
        // 9:16, 9:19.5, 9:20 at 1.5x, 9:21: the width keeps 720, the canvas grows taller.
        {{720, 1280}, {}, {0, 0, 720, 1280}, {720, 1280}, {0, 0, 720, 1280}},
        {{720, 1560}, {}, {0, 0, 720, 1560}, {720, 1560}, {0, 0, 720, 1560}},
        {{1080, 2400}, {}, {0, 0, 1080, 2400}, {720, 1600}, {0, 0, 720, 1600}},
        {{720, 1680}, {}, {0, 0, 720, 1680}, {720, 1680}, {0, 0, 720, 1680}},
        // 3:4 tablet: the height keeps 1280, the canvas grows wider, nothing is letterboxed.
        {{1536, 2048}, {}, {0, 0, 1536, 2048}, {960, 1280}, {0, 0, 960, 1280}},
        // A landscape window: a centred 3:4 column.
        {{1920, 1080}, {}, {555, 0, 810, 1080}, {960, 1280}, {0, 0, 960, 1280}},
        // A notch of 90 px and a home bar of 51 px on a 1080 x 2340 phone (1.5 px per canvas pixel).
        {{1080, 2340}, {0, 90, 0, 51}, {0, 0, 1080, 2340}, {720, 1560}, {0, 34, 720, 1560 - 60 - 34}},
        // A side inset on a landscape phone reaches the column only as far as it goes past the margin.
        {{2340, 1080}, {600, 0, 132, 0}, {765, 0, 810, 1080}, {960, 1280}, {0, 0, 960, 1280}},
        {{2340, 1080}, {800, 0, 0, 0}, {765, 0, 810, 1080}, {960, 1280}, {35 * 1280.0f / 1080, 0, 960 - 35 * 1280.0f / 1080, 1280}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.drawable.x << " x " << c.drawable.y);
        const ScreenLayout s = FitScreen(c.drawable, c.insets);
        EXPECT_EQ(s.view, c.view);
        EXPECT_NEAR(s.canvasSize.x, c.canvas.x, 0.5f);
        EXPECT_NEAR(s.canvasSize.y, c.canvas.y, 0.5f);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(s.safeArea[i], c.safe[i], 0.5f) << i;
        EXPECT_NEAR(s.scale * s.canvasSize.x, float(s.view.z), 0.5f);
    }
}

TEST(FitScreen, InsetsThatAreNoNumbersOrTooBigCannotSwallowTheScreen) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const Insets in : {Insets{nan, nan, nan, nan}, Insets{-50, -1, -7, -1e9f}, Insets{inf, inf, inf, inf},
                            Insets{1e9f, 1e9f, 1e9f, 1e9f}}) {
        const ScreenLayout s = FitScreen({720, 1280}, in);
        // At most a third of the view goes on any side; at least a third stays.
        EXPECT_GE(s.safeArea.z, 720.0f / 3.0f - 0.5f);
        EXPECT_GE(s.safeArea.w, 1280.0f / 3.0f - 0.5f);
        EXPECT_GE(s.safeArea.x, 0.0f);
        EXPECT_GE(s.safeArea.y, 0.0f);
        EXPECT_LE(s.safeArea.x + s.safeArea.z, 720.5f);
        EXPECT_LE(s.safeArea.y + s.safeArea.w, 1280.5f);
    }
    // A zero drawable (a minimised window) is still a screen of a pixel.
    EXPECT_GT(FitScreen({0, 0}).scale, 0.0f);
}

// A canvas with a gear anchored to the top-right corner and a coin-and-number row at the top middle.
struct TopRow {
    Scene scene;
    GameObject *canvas, *row, *coin, *label, *gear;
    TopRow() {
        canvas = &scene.CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        gear = &scene.CreateObject("Gear", canvas);
        auto& g = gear->AddComponent<UiRect>();
        g.size = {88, 88};
        g.anchored = true;
        g.anchor = {1, 1};
        g.offset = {-62, -62};
        row = &scene.CreateObject("Row", canvas);
        auto& r = row->AddComponent<UiRect>();
        r.size = {470, 100};
        r.anchored = true;
        r.anchor = {0.5f, 1};
        r.offset = {0, -86};
        row->AddComponent<UiRow>().spacing = 14;
        coin = &scene.CreateObject("Coin", row);
        coin->AddComponent<UiRect>().size = {84, 84};
        label = &scene.CreateObject("Money", row);
        label->AddComponent<UiRect>().size = {300, 96};
        label->AddComponent<Text>().fontSize = 80;
        scene.Load();
    }
    Text& Money() { return *label->GetComponent<Text>(); }
    // The text's own box: from the left of its rectangle, as wide as it measures at its fitted size.
    glm::vec4 TextBox(const TextMeasure& m) {
        const glm::vec4 r = label->GetComponent<UiRect>()->CanvasRect();
        const glm::vec2 size = m(Money().text, Money().fontSize * Money().fitScale);
        return {r.x, r.y + 0.5f * (r.w - size.y), size.x, size.y};
    }
};

bool Overlap(glm::vec4 a, glm::vec4 b) { return a.x < b.x + b.z && b.x < a.x + a.z && a.y < b.y + b.w && b.y < a.y + a.w; }
bool Inside(glm::vec4 a, glm::vec4 outer) {
    return a.x >= outer.x - 0.01f && a.y >= outer.y - 0.01f && a.x + a.z <= outer.x + outer.z + 0.01f &&
           a.y + a.w <= outer.y + outer.w + 0.01f;
}

// A proportional font's measure: digits of different widths, so steadiness is really tested.
glm::vec2 Measure(std::string_view text, float size) {
    float w = 0;
    for (char c : text) w += (c == '1' ? 0.35f : c >= '0' && c <= '9' ? 0.6f : c == '.' ? 0.25f : 0.55f) * size;
    return {w, size};
}

TEST(UiRow, TheNumberShrinksBeforeItReachesTheCoinOrTheGearAndTheCoinHoldsStill) {
    for (const glm::ivec2 screen : {glm::ivec2(720, 1280), glm::ivec2(720, 1680), glm::ivec2(1536, 2048)}) {
        SCOPED_TRACE(testing::Message() << screen.x << " x " << screen.y);
        TopRow ui;
        const ScreenLayout s = FitScreen(screen, {0, 120, 0, 0});
        glm::vec4 coinAtFour{0.0f};
        for (const char* money : {"0.0", "45.0", "11.1", "88.8", "123456.7", "999999999999.0", "111111111111.1"}) {
            SCOPED_TRACE(money);
            ui.Money().text = money;
            LayoutCanvas(*ui.canvas, s, Measure);
            const glm::vec4 coin = ui.coin->GetComponent<UiRect>()->CanvasRect();
            const glm::vec4 text = ui.TextBox(Measure);
            const glm::vec4 gear = ui.gear->GetComponent<UiRect>()->CanvasRect();
            const glm::vec4 row = ui.row->GetComponent<UiRect>()->CanvasRect();
            EXPECT_FALSE(Overlap(coin, text));
            EXPECT_FALSE(Overlap(text, gear));
            EXPECT_TRUE(Inside(text, row));
            EXPECT_TRUE(Inside(coin, row));
            EXPECT_TRUE(Inside(gear, s.safeArea));
            EXPECT_LE(coin.x + coin.z, text.x);  // coin first
            // Numbers of the same length put the coin in the same place, whatever their digits.
            if (std::string(money).size() == 4) {
                if (coinAtFour.z == 0.0f) coinAtFour = coin;
                EXPECT_EQ(coin, coinAtFour);
            }
        }
        // Twelve digits had to shrink; four did not.
        EXPECT_LT(ui.Money().fitScale, 0.9f);
    }
}

TEST(LayoutCanvas, AnchorsFollowTheSafeAreaNotTheScreenEdge) {
    Scene scene;
    GameObject& canvas = scene.CreateObject("Canvas");
    canvas.AddComponent<Canvas>();
    GameObject& bottom = scene.CreateObject("Buttons", &canvas);
    auto& r = bottom.AddComponent<UiRect>();
    r.size = {720, 260};
    r.anchored = true;
    r.anchor = {0.5f, 0.0f};
    r.offset = {0, 150};
    scene.Load();
    // A home bar of 34 canvas pixels lifts the buttons by as much.
    LayoutCanvas(canvas, FitScreen({720, 1560}));
    EXPECT_FLOAT_EQ(bottom.Position().y, 150.0f);
    LayoutCanvas(canvas, FitScreen({720, 1560}, {0, 0, 0, 34}));
    EXPECT_FLOAT_EQ(bottom.Position().y, 184.0f);
    EXPECT_EQ(canvas.GetComponent<Canvas>()->safeArea, glm::vec4(0, 34, 720, 1526));
}

}  // namespace
