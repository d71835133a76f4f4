// The panel teaching a new player in the drawn game, played with the pointer as they play it: the
// guided start's hand is drawn over HIRE, MERGE and INCOME in turn, each press there takes it away,
// and a restart brings none of it back; the grey MERGE button's "need 3" shows which three in their
// colour. Needs a display; skips without one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/window_session.h"

namespace {

using test_support::kWindow;
using test_support::OnScreen;
using test_support::Session;

// Pixels of the guide's hand (its skin colour) inside an interface element's rectangle.
int HandPixels(Session& s, engine::GameObject& element) {
    const std::vector<unsigned char> rgb = s.Pixels();
    const glm::vec2 canvas = s.world->Ui().canvas.Get()->GetComponent<engine::Canvas>()->size;
    const glm::vec4 r = engine::SubtreeRect(element);
    const glm::vec2 k = glm::vec2(kWindow) / canvas;
    int n = 0;
    for (int y = int((canvas.y - r.y - r.w) * k.y); y < int((canvas.y - r.y) * k.y); ++y)
        for (int x = int(r.x * k.x); x < int((r.x + r.z) * k.x); ++x) {
            if (x < 0 || y < 0 || x >= kWindow.x || y >= kWindow.y) continue;
            const unsigned char* p = &rgb[(size_t(y) * size_t(kWindow.x) + size_t(x)) * 3];
            if (std::abs(p[0] - 255) + std::abs(p[1] - 219) + std::abs(p[2] - 178) < 40) ++n;
        }
    return n;
}

TEST(GuideWindow, ANewPlayerIsShownEachButtonOnceAndNeverAgainAfterARestart) {
    auto s = std::make_unique<Session>();
    ASSERT_TRUE(s);
    if (!s->Ready()) GTEST_SKIP() << "no display or no OpenGL";
    const glm::vec2 window(kWindow);
    const glm::vec2 yard = window * glm::vec2(0.5f, 0.62f);
    engine::GameObject* buttons[3] = {s->world->Ui().hireButton.Get(), s->world->Ui().mergeButton.Get(),
                                      s->world->Ui().incomeButton.Get()};
    s->Idle(10);
    int before[3];
    for (int i = 0; i < 3; ++i) before[i] = HandPixels(*s, *buttons[i]);
    // Which button the hand is drawn over, -1 for none.
    auto shown = [&] {
        int at = -1;
        for (int i = 0; i < 3; ++i)
            if (HandPixels(*s, *buttons[i]) > before[i] + 1500) at = i;
        return at;
    };
    EXPECT_EQ(shown(), -1) << "the tap hint comes first";
    for (int i = 0; i < 4; ++i) s->Tap(yard);
    s->Idle(60);
    EXPECT_EQ(shown(), 0);
    // Each step: pressed where the hand is; money for the next is what the crew would have earned.
    const struct {
        int press;
        double money;
        int next;
    } steps[] = {{0, 100, -1}, {0, 100, 1}, {1, 100, 2}, {2, 0, -1}};
    for (const auto& step : steps) {
        s->Tap(OnScreen(*s->world, *buttons[step.press], window));
        s->world->Data().totalMoney += step.money;
        s->Idle(90);
        EXPECT_EQ(shown(), step.next) << "after pressing " << step.press;
    }
    // 2. Restarted from the same folder, with money for everything: no hand.
    s->Restart();
    s->world->Data().totalMoney = 1000;
    buttons[0] = s->world->Ui().hireButton.Get();
    buttons[1] = s->world->Ui().mergeButton.Get();
    buttons[2] = s->world->Ui().incomeButton.Get();
    for (int f = 0; f < 5; ++f) {
        s->Idle(60);
        EXPECT_EQ(shown(), -1) << "second " << f;
    }
}

// A new game has one worker of the tier hires add to: the first of the three dots beside "need 3" is
// drawn in that tier's green on the grey button, the other two are not; after a hire, two are.
TEST(GuideWindow, TheGreyMergeButtonShowsWhichThreeInTheirColour) {
    auto s = std::make_unique<Session>();
    if (!s->Ready()) GTEST_SKIP() << "no display or no OpenGL";
    const glm::vec2 window(kWindow);
    s->Idle(5);
    engine::GameObject& need = *s->world->Ui().mergeButton->Child(3);
    ASSERT_EQ(need.ChildCount(), 3);
    auto green = [&](int dot) {
        const glm::ivec3 c = s->Pixel(OnScreen(*s->world, *need.Child(dot), window));
        return c.y > c.x + 60 && c.y > c.z + 60;
    };
    EXPECT_TRUE(green(0));
    EXPECT_FALSE(green(1));
    EXPECT_FALSE(green(2));
    s->Tap(OnScreen(*s->world, *s->world->Ui().hireButton.Get(), window));
    s->Idle(2);
    EXPECT_TRUE(green(0));
    EXPECT_TRUE(green(1));
    EXPECT_FALSE(green(2));
}

}  // namespace
