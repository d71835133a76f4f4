// The interface's quads as the renderer's front end cuts them, without GL: a rounded rectangle is
// tiled exactly once (a quad drawn twice would blend its pixels twice), and its shadow never under
// an opaque inside.
#include "engine/render/draw_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Quad {
    glm::vec2 lo, hi;
    bool shadow;
    int mode;
    bool opaque;
};

// The quads of a list: two triangles of six vertices each, the first vertex top-left, the third
// bottom-right; whether each belongs to the shadow by its colour.
std::vector<Quad> QuadsOf(const engine::UiList& list, glm::vec4 shadowColor) {
    std::vector<Quad> out;
    for (const engine::UiRun& r : list.runs)
        for (int i = r.first; i < r.first + r.count; i += 6) {
            const engine::UiVertex& tl = list.vertices[size_t(i)];
            const engine::UiVertex& br = list.vertices[size_t(i) + 2];
            out.push_back({tl.position, br.position, tl.color == shadowColor, r.mode, r.opaque});
        }
    return out;
}

float Area(glm::vec2 lo, glm::vec2 hi) { return std::max(hi.x - lo.x, 0.0f) * std::max(hi.y - lo.y, 0.0f); }
float Overlap(const Quad& a, const Quad& b) { return Area(glm::max(a.lo, b.lo), glm::min(a.hi, b.hi)); }

TEST(DrawLists, ARoundedRectIsTiledOnceAndItsShadowStaysOutFromUnderAnOpaqueInside) {
    struct Case {
        std::string name;
        float alpha, radius, border, blur;
        glm::vec2 offset;
    };
    const Case cases[] = {
        {"opaque panel with a shadow", 1.0f, 16.0f, 0.0f, 6.0f, {0.0f, 6.0f}},
        {"opaque button with a border", 1.0f, 24.0f, 5.0f, 2.0f, {0.0f, 10.0f}},
        {"translucent pill", 0.6f, 30.0f, 3.0f, 6.0f, {0.0f, 4.0f}},
        {"square corners, shadow to the side", 1.0f, 0.0f, 0.0f, 0.0f, {8.0f, 0.0f}},
        {"corners larger than the box", 1.0f, 500.0f, 2.0f, 4.0f, {0.0f, 3.0f}},
    };
    const engine::ScreenRect rect{{40.0f, 100.0f}, {200.0f, 60.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::RectStyle s;
        s.fill = {0.2f, 0.5f, 0.9f, c.alpha};
        s.radius = c.radius;
        s.borderWidth = c.border;
        s.shadowBlur = c.blur;
        s.shadowOffset = c.offset;
        s.shadowColor = {0.0f, 0.0f, 0.0f, 0.3f};
        engine::UiList list;
        engine::AddRoundedRect(list, rect, s, 1.0f);
        const std::vector<Quad> quads = QuadsOf(list, s.shadowColor);
        // 1. The body covers the rectangle and its antialiasing margin once, and so does the shadow
        //    (less what an opaque inside covers).
        const glm::vec2 pad(1.5f);
        float body = 0.0f, shadow = 0.0f;
        for (const Quad& q : quads) (q.shadow ? shadow : body) += Area(q.lo, q.hi);
        EXPECT_NEAR(body, Area(rect.min - pad, rect.min + rect.size + pad), 0.5f);
        for (size_t i = 0; i < quads.size(); ++i)
            for (size_t j = i + 1; j < quads.size(); ++j)
                if (quads[i].shadow == quads[j].shadow) {
                    EXPECT_LT(Overlap(quads[i], quads[j]), 1e-3f) << i << " " << j;
                }
        // 2. Only an opaque fill's flat inside is drawn without blending, and no shadow lies under it.
        for (const Quad& q : quads) {
            if (!q.opaque) continue;
            EXPECT_EQ(c.alpha, 1.0f);
            EXPECT_EQ(q.mode, 3);
            for (const Quad& sq : quads)
                if (sq.shadow) {
                    EXPECT_LT(Overlap(q, sq), 1e-3f);
                }
        }
        EXPECT_GT(shadow, 0.0f);
    }
}

TEST(DrawLists, RunsSplitWhereTheProgramTheImageOrTheBlendingChanges) {
    engine::UiList list;
    engine::UiVertex tl{};
    engine::UiVertex br{};
    br.position = {10.0f, 10.0f};
    auto quad = [&](float mode, uint32_t image, bool opaque = false) {
        tl.params.x = mode;
        list.Quad(tl, br, image, opaque);
    };
    quad(0, 0);
    quad(0, 0);         // same run
    quad(3, 0, true);   // flat, opaque: a run of its own
    quad(2, 5);
    quad(2, 5);         // the same image: same run
    quad(2, 6);         // another image
    quad(1, 0);
    ASSERT_EQ(list.runs.size(), 5u);
    const int counts[] = {12, 6, 12, 6, 6};
    const uint32_t images[] = {0, 0, 5, 6, 0};
    for (size_t i = 0; i < list.runs.size(); ++i) {
        EXPECT_EQ(list.runs[i].count, counts[i]) << i;
        EXPECT_EQ(list.runs[i].image, images[i]) << i;
    }
    EXPECT_TRUE(list.runs[1].opaque);
    EXPECT_EQ(list.vertices.size(), 42u);
}

}  // namespace
