#include "engine/platform/window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace engine {
namespace {

TEST(Window, PrefPathIsAFolderPath) {
    const std::string path = Window::PrefPath("BrickCrewTests", "platform_tests");
    if (path.empty()) GTEST_SKIP() << "no writable home here";
    EXPECT_EQ(path.back(), '/');
    std::ofstream probe(path + "probe.txt");
    EXPECT_TRUE(probe.good());
    probe.close();
    std::remove((path + "probe.txt").c_str());
}

TEST(Window, OpensHiddenRunsTheClockAndSavesScreenshots) {
    Window window;
    EXPECT_FALSE(window.IsOpen());
    EXPECT_EQ(window.DrawableSize(), glm::ivec2(0));
    EXPECT_FALSE(window.SaveScreenshot(::testing::TempDir() + "never.png"));
    WindowConfig config;
    config.width = 90;
    config.height = 160;
    config.hidden = true;
    if (!window.Open(config)) GTEST_SKIP() << "no display or no OpenGL";
    EXPECT_TRUE(window.IsOpen());
    EXPECT_EQ(window.DrawableSize(), glm::ivec2(90, 160));
    EXPECT_GE(window.DpiScale(), 1.0f);

    const double t0 = window.Seconds();
    PointerState pointer;
    const PlatformEvents events = window.Poll(pointer);
    EXPECT_FALSE(events.quit);
    EXPECT_FALSE(pointer.down);
    EXPECT_FALSE(pointer.held);
    const double t1 = window.Seconds();
    EXPECT_GE(t0, 0.0);
    EXPECT_GE(t1, t0);

    const std::string path = ::testing::TempDir() + "window_test.png";
    ASSERT_TRUE(window.SaveScreenshot(path));
    std::ifstream png(path, std::ios::binary);
    char magic[4] = {};
    png.read(magic, 4);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    std::remove(path.c_str());
    window.Swap();
    window.Close();
    EXPECT_FALSE(window.IsOpen());
}

}  // namespace
}  // namespace engine
