// The frame cap on a simulated clock: what a loop with that pacer would show, frame after frame.
#include "engine/platform/frame_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Runs `frames` frames that each take work(i) seconds (then the sleep the pacer asks for, plus the
// sleep's own overshoot) and returns the times between shown frames, in ms.
template <class Work>
std::vector<double> Play(engine::FramePacer& pacer, int frames, Work work, double overshoot = 0.00008) {
    std::vector<double> shown;
    double now = 0.0, last = -1.0;
    for (int i = 0; i < frames; ++i) {
        now += work(i);
        const double wait = pacer.Delay(now);
        if (wait > 0.0) now += wait + overshoot;
        if (last >= 0.0) shown.push_back((now - last) * 1000.0);
        last = now;
    }
    return shown;
}

TEST(FramePacer, UnpacedFramesComeEvenlyAtSixtyWithoutDrift) {
    // Work that alternates 3 and 9 ms, as a software rasteriser's frames may: without the pacer 8/25
    // ms pairs are what a busy machine shows; with it every frame is 16.7 ms apart.
    engine::FramePacer pacer(60.0);
    const std::vector<double> shown = Play(pacer, 600, [](int i) { return i % 2 ? 0.009 : 0.003; });
    for (double ms : shown) EXPECT_NEAR(ms, 1000.0 / 60.0, 0.1);
    // The sleep's overshoot does not pile up: 599 intervals take 599 slots.
    double total = 0.0;
    for (double ms : shown) total += ms;
    EXPECT_NEAR(total, 599.0 * 1000.0 / 60.0, 0.2);
}

TEST(FramePacer, SlowOrAlreadyPacedFramesGetNoSleepAndASlowOneDoesNotRushTheNext) {
    engine::FramePacer pacer(60.0);
    // A display pacing at 59.9 Hz: never a sleep, so never a missed vertical blank.
    double now = 0.0;
    for (int i = 0; i < 120; ++i) {
        now += 1.0 / 59.9;
        ASSERT_EQ(pacer.Delay(now), 0.0) << i;
    }
    // One 40 ms frame among 5 ms ones: the frames after it are a slot apart again, not squeezed.
    engine::FramePacer p2(60.0);
    const std::vector<double> shown = Play(p2, 60, [](int i) { return i == 30 ? 0.040 : 0.005; });
    EXPECT_NEAR(*std::max_element(shown.begin(), shown.end()), 40.0, 0.2);
    for (size_t i = 31; i < shown.size(); ++i) EXPECT_NEAR(shown[i], 1000.0 / 60.0, 0.1) << i;
    // No cap: no sleep.
    engine::FramePacer none(0.0);
    EXPECT_EQ(none.Delay(1.0), 0.0);
    EXPECT_EQ(none.Delay(1.001), 0.0);
}

}  // namespace
