// What the window shows about saving: the notice under the top bar while progress can't be saved, and
// the screen of a second copy whose folder is taken. Runs `brickcrew --screenshot` and reads the PNG.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/files.h"

namespace {

namespace fs = std::filesystem;

struct Shot {
    int width = 0, height = 0;
    unsigned char* pixels = nullptr;
    ~Shot() { stbi_image_free(pixels); }
    int Brightness(int x, int y) const {
        const unsigned char* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 3;
        return (p[0] + p[1] + p[2]) / 3;
    }
    // Share of the pixels in a box darker than `level`.
    double DarkShare(int x0, int y0, int x1, int y1, int level) const {
        int dark = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) dark += Brightness(x, y) < level;
        return double(dark) / double((x1 - x0) * (y1 - y0));
    }
};

class WindowShot : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("brick_notice_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
    }
    void TearDown() override { fs::remove_all(dir); }
    // Runs a screenshot of `seconds`; returns the exit code, or skips without a window.
    int Run(double seconds) {
        const std::string cmd = std::string(BRICKCREW_EXE) + " --screenshot " + (dir / "shot.png").string() +
                                " --seconds " + std::to_string(seconds) + " --data-dir " + (dir / "data").string() +
                                " >" + (dir / "log.txt").string() + " 2>&1";
        const int status = std::system(cmd.c_str());
        log = engine::ReadWholeFile((dir / "log.txt").string()).value_or("");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool Load(Shot& shot) {
        int channels = 0;
        shot.pixels = stbi_load((dir / "shot.png").string().c_str(), &shot.width, &shot.height, &channels, 3);
        return shot.pixels && shot.width == 720 && shot.height == 1280;
    }
    fs::path dir;
    std::string log;
};

TEST_F(WindowShot, ASaveThatCantBeReadShowsANoticeUnderTheTopBar) {
    fs::create_symlink("GameData.txt", dir / "data" / "GameData.txt");  // can't be opened, whoever runs it
    const int code = Run(1.0);
    if (log.find("no window could be opened") != std::string::npos) GTEST_SKIP() << "no window here";
    ASSERT_EQ(code, 0) << log;
    Shot shot;
    ASSERT_TRUE(Load(shot)) << log;
    // A dark pill across the middle of the screen, just under the bar, over the light sand; the yard
    // beside and below it stays light.
    EXPECT_GT(shot.DarkShare(200, 266, 520, 300, 90), 0.6);
    EXPECT_LT(shot.DarkShare(200, 330, 520, 370, 90), 0.1);
}

TEST_F(WindowShot, ADamagedSaveKeptAsideTellsThePlayerANewGameStarted) {
    ASSERT_TRUE(engine::WriteFileAtomic((dir / "data" / "GameData.txt").string(), "{\"totalMoney\":"));
    const int code = Run(1.0);
    if (log.find("no window could be opened") != std::string::npos) GTEST_SKIP() << "no window here";
    ASSERT_EQ(code, 0) << log;
    EXPECT_EQ(engine::ReadWholeFile((dir / "data" / "GameData.txt.corrupt.1").string()).value_or(""), "{\"totalMoney\":");
    Shot shot;
    ASSERT_TRUE(Load(shot)) << log;
    // The dark pill under the bar, two lines high, over the light sand; the yard below it stays light.
    EXPECT_GT(shot.DarkShare(200, 266, 520, 330, 90), 0.6);
    EXPECT_LT(shot.DarkShare(200, 360, 520, 400, 90), 0.1);
}

TEST_F(WindowShot, ASecondCopyShowsThatTheFolderIsTakenAndQuits) {
    const engine::FolderLock running((dir / "data").string(), "brickcrew.lock");
    ASSERT_EQ(running.GetState(), engine::FolderLock::State::Held);
    const int code = Run(0.5);
    if (log.find("no window could be opened") != std::string::npos) GTEST_SKIP() << "no window here";
    EXPECT_EQ(code, 3) << log;
    EXPECT_NE(log.find("is in use by another Brick Crew"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(dir / "data" / "GameData.txt"));
    Shot shot;
    ASSERT_TRUE(Load(shot)) << log;
    // The light card in the middle with dark words on it.
    EXPECT_GT(shot.Brightness(360, 560), 230);
    EXPECT_GT(shot.DarkShare(100, 600, 620, 760, 120), 0.02);
}

}  // namespace
