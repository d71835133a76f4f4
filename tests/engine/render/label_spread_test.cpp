// Money popups stay readable however many land at once: the spreader on its own, fed as the view
// feeds it, frame by frame.
#include "engine/render/label_spread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace engine {
namespace {

// The part of box a (centre ca, size s) that box b covers.
float Cover(glm::vec2 ca, glm::vec2 cb, glm::vec2 s) {
    const glm::vec2 o = glm::max(s - glm::abs(ca - cb), glm::vec2(0.0f));
    return o.x * o.y / (s.x * s.y);
}

bool Overlap(glm::vec2 ca, glm::vec2 sa, glm::vec2 cb, glm::vec2 sb) {
    const glm::vec2 d = glm::abs(ca - cb) - 0.5f * (sa + sb);
    return d.x < 0.0f && d.y < 0.0f;
}

// A big worker lays 27 bricks, one every 0.04 s, along a wall course (8 px apart on the screen, a
// tight one): each brick's popup rises from its point for a second (up 60 px in the first half, as
// the game's popups do on this screen).
TEST(LabelSpreader, TwentySevenPopupsFromOneWallNeverPileUpAndGlideRatherThanJump) {
    LabelSpreader spreader;
    const glm::vec2 box(96, 34);
    constexpr float kDt = 1.0f / 60.0f;
    std::vector<glm::vec2> last(27, glm::vec2(0.0f));
    std::vector<bool> seen(27, false);
    float worstCover = 0.0f, worstStep = 0.0f, worstWander = 0.0f;
    for (int frame = 0; frame < 120; ++frame) {
        const float t = float(frame) * kDt;
        spreader.Begin();
        std::vector<int> ids;
        std::vector<glm::vec2> anchors;
        for (int i = 0; i < 27; ++i) {
            const float age = t - 0.04f * float(i);
            if (age < 0.0f || age > 1.0f) continue;
            const float rise = 1.0f - std::pow(1.0f - std::min(age / 0.5f, 1.0f), 3.0f);
            const glm::vec2 anchor(250.0f + 8.0f * float(i), 600.0f - 60.0f * rise);
            spreader.Add(uint64_t(1000 + i), anchor, box);
            ids.push_back(i);
            anchors.push_back(anchor);
        }
        spreader.Solve();
        for (size_t a = 0; a < ids.size(); ++a) {
            // How much of this label the ones drawn over it (the newer ones) hide.
            float hidden = 0.0f;
            const glm::vec2 drawn = box * spreader.Scale();
            for (size_t b = a + 1; b < ids.size(); ++b) hidden += Cover(spreader.Centre(a), spreader.Centre(b), drawn);
            worstCover = std::max(worstCover, hidden);
            // A label stays near its point and moves smoothly from frame to frame.
            const glm::vec2 c = spreader.Centre(a);
            worstWander = std::max(worstWander, glm::length((c - anchors[a]) / glm::vec2(1.6f, 1.0f)));
            const int id = ids[a];
            if (seen[size_t(id)]) worstStep = std::max(worstStep, glm::length(c - last[size_t(id)]));
            seen[size_t(id)] = true;
            last[size_t(id)] = c;
        }
    }
    // Without spreading most labels are hidden behind the next ones nearly whole. With it, no label
    // ever loses a fifth of itself to the others.
    EXPECT_LT(worstCover, 0.2f);
    EXPECT_LE(worstWander, 6.0f * box.y + 0.5f);
    EXPECT_LE(worstStep, 0.2f * box.y + 2.0f);  // its glide plus its popup's own rise
}

// At the screen's edge the crowd grows inward: every box stays on the screen and readable.
TEST(LabelSpreader, PopupsAtTheScreensEdgeStayOnItAndApart) {
    LabelSpreader spreader;
    spreader.bounds = {0, 0, 720, 1280};
    const glm::vec2 box(96, 34);
    float worstCover = 0.0f;
    for (int frame = 0; frame < 60; ++frame) {
        spreader.Begin();
        for (int i = 0; i < 12; ++i) spreader.Add(uint64_t(i), {712.0f, 500.0f + 4.0f * float(i)}, box);
        spreader.Solve();
        const glm::vec2 drawn = box * spreader.Scale();
        for (size_t a = 0; a < spreader.Count(); ++a) {
            const glm::vec2 c = spreader.Centre(a);
            ASSERT_GE(c.x - 0.5f * drawn.x, -0.01f) << "frame " << frame << ", label " << a;
            ASSERT_LE(c.x + 0.5f * drawn.x, 720.01f) << "frame " << frame << ", label " << a;
            float hidden = 0.0f;
            for (size_t b = a + 1; b < spreader.Count(); ++b) hidden += Cover(c, spreader.Centre(b), drawn);
            worstCover = std::max(worstCover, hidden);
        }
    }
    EXPECT_LT(worstCover, 0.2f);
}

// Labels rising from under a panel inside the bounds are moved off it, the shortest way that keeps
// them in the bounds, and stay apart there.
TEST(LabelSpreader, LabelsKeepOffTheRectanglesTheyMustNotCover) {
    LabelSpreader spreader;
    spreader.bounds = {0, 200, 720, 1000};
    const glm::vec4 panel{200, 500, 520, 640};  // x0, y0, x1, y1
    spreader.keepOut = {panel};
    const glm::vec2 box(96, 34);
    for (int frame = 0; frame < 60; ++frame) {
        spreader.Begin();
        for (int i = 0; i < 16; ++i) spreader.Add(uint64_t(i), {230.0f + 16.0f * float(i), 560.0f - float(frame)}, box);
        spreader.Solve();
        const glm::vec2 drawn = box * spreader.Scale();
        for (size_t a = 0; a < spreader.Count(); ++a) {
            const glm::vec2 c = spreader.Centre(a), h = 0.5f * drawn;
            const bool onPanel = c.x + h.x > panel.x && c.x - h.x < panel.z && c.y + h.y > panel.y && c.y - h.y < panel.w;
            ASSERT_FALSE(onPanel) << "frame " << frame << ", label " << a << " at " << c.x << "," << c.y;
            ASSERT_GE(c.y - h.y, 200.0f - 0.01f);
            ASSERT_LE(c.y + h.y, 1000.0f + 0.01f);
        }
    }
}

TEST(LabelSpreader, ALabelAloneStaysOnItsPointAndForgottenKeysStartAfresh) {
    LabelSpreader spreader;
    spreader.Begin();
    spreader.Add(7, {100, 200}, {80, 30});
    spreader.Solve();
    EXPECT_EQ(spreader.Centre(0), glm::vec2(100, 200));
    // Two on one point: one stays, the other moves off it.
    spreader.Begin();
    spreader.Add(7, {100, 200}, {80, 30});
    spreader.Add(8, {100, 200}, {80, 30});
    spreader.Solve();
    EXPECT_EQ(spreader.Centre(0), glm::vec2(100, 200));
    EXPECT_FALSE(Overlap(spreader.Centre(0), {80, 30}, spreader.Centre(1), {80, 30}));
    EXPECT_GT(spreader.Centre(1).y, 200.0f);  // below it: canvas pixels run down, and labels rise
    // Labels that measure nothing (no font) stay on their points.
    spreader.Begin();
    spreader.Add(9, {50, 60}, {0, 0});
    spreader.Add(10, {50, 60}, {0, 0});
    spreader.Solve();
    EXPECT_EQ(spreader.Centre(0), glm::vec2(50, 60));
    EXPECT_EQ(spreader.Centre(1), glm::vec2(50, 60));
}

}  // namespace
}  // namespace engine
