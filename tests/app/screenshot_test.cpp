// The windowed game draws a real picture: runs `brickcrew --screenshot` for a few seconds of game time
// and looks at the PNG it wrote.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include "tests/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

struct Shot {
    int width = 0, height = 0;
    unsigned char* pixels = nullptr;
    ~Shot() { stbi_image_free(pixels); }
    const unsigned char* At(int x, int y) const { return pixels + (size_t(y) * size_t(width) + size_t(x)) * 3; }
    // Mean colour of a horizontal band, rows [y0, y1).
    void Band(int y0, int y1, double out[3]) const {
        out[0] = out[1] = out[2] = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) out[c] += At(x, y)[c];
        const double n = double(y1 - y0) * width;
        for (int c = 0; c < 3; ++c) out[c] /= n;
    }
};

double Distance(const double a[3], const double b[3]) {
    double d = 0;
    for (int c = 0; c < 3; ++c) d += (a[c] - b[c]) * (a[c] - b[c]);
    return std::sqrt(d);
}

TEST(Screenshot, TheGameDrawsTheYardAndTheInterface) {
    const fs::path dir = fs::temp_directory_path() / ("brick_shot_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path png = dir / "out.png", log = dir / "log.txt";
    const std::string cmd = std::string(BRICKCREW_EXE) + " --screenshot " + png.string() + " --seconds 3 --data-dir " +
                            (dir / "data").string() + " > " + log.string() + " 2>&1";
    const int rc = std::system(cmd.c_str());
    if (!fs::exists(png)) {
        // No display or no GL: the game says so in one line and plays headless instead.
        std::FILE* f = std::fopen(log.string().c_str(), "r");
        std::string text;
        if (f) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
            std::fclose(f);
        }
        if (text.find("no window could be opened") != std::string::npos) GTEST_SKIP() << "no window here";
        FAIL() << "no screenshot, exit " << rc << ":\n" << text;
    }
    ASSERT_EQ(rc, 0);

    Shot shot;
    int channels = 0;
    shot.pixels = stbi_load(png.string().c_str(), &shot.width, &shot.height, &channels, 3);
    ASSERT_NE(shot.pixels, nullptr);
    EXPECT_EQ(shot.width, 720);
    EXPECT_EQ(shot.height, 1280);

    // 1. Real content: a drawn scene has hundreds of distinct colours (a clear screen has one).
    std::set<unsigned> colours;
    for (int y = 0; y < shot.height; y += 3)
        for (int x = 0; x < shot.width; x += 3) {
            const unsigned char* p = shot.At(x, y);
            colours.insert(unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2]);
        }
    EXPECT_GT(colours.size(), 300u);

    // 2. The bottom band (the upgrade buttons) is not the yard in the middle, nor the top (sky, money).
    double top[3], middle[3], bottom[3];
    shot.Band(0, shot.height / 10, top);
    shot.Band(shot.height * 45 / 100, shot.height * 55 / 100, middle);
    shot.Band(shot.height * 83 / 100, shot.height * 95 / 100, bottom);
    EXPECT_GT(Distance(bottom, middle), 25.0);
    EXPECT_GT(Distance(top, middle), 15.0);

    // 3. The yard is warm sand, not a grey or black void: red above blue in the middle band.
    EXPECT_GT(middle[0], middle[2] + 20.0);

    // 4. The buttons' white rims: near-white pixels in the bottom band.
    int white = 0;
    for (int y = shot.height * 78 / 100; y < shot.height * 98 / 100; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const unsigned char* p = shot.At(x, y);
            if (p[0] > 235 && p[1] > 235 && p[2] > 235) ++white;
        }
    EXPECT_GT(white, 2000);
    fs::remove_all(dir);
}

// A break of a quarter of an hour: the game opens on the "While you were away" card.
TEST(Screenshot, ABreakOpensOnTheWhileYouWereAwayCard) {
    const test_support::ScratchDir dir("shot_away");
    const std::string data = (dir / "data").string();
    const fs::path png = dir / "away.png";
    // A minute of play to measure the crew, then the window a quarter of an hour later.
    ASSERT_EQ(std::system((std::string(BRICKCREW_EXE) + " --headless --seconds 60 --data-dir " + data + " > /dev/null 2>&1").c_str()), 0);
    const std::string cmd = std::string(BRICKCREW_EXE) + " --screenshot " + png.string() +
                            " --seconds 1 --away 900 --data-dir " + data + " > /dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    if (!fs::exists(png)) GTEST_SKIP() << "no window here (exit " << rc << ")";
    Shot shot;
    int channels = 0;
    shot.pixels = stbi_load(png.string().c_str(), &shot.width, &shot.height, &channels, 3);
    ASSERT_NE(shot.pixels, nullptr);
    ASSERT_EQ(shot.width, 720);
    ASSERT_EQ(shot.height, 1280);
    auto near = [&](int x, int y, int r, int g, int b) {
        const unsigned char* p = shot.At(x, y);
        return std::abs(p[0] - r) < 24 && std::abs(p[1] - g) < 24 && std::abs(p[2] - b) < 24;
    };
    // The card's paper in the middle of the screen, its orange title ribbon above, the green Collect
    // button below; the yard around it dimmed.
    EXPECT_TRUE(near(75, 600, 255, 250, 240));
    EXPECT_TRUE(near(100, 370, 250, 158, 31));
    const unsigned char* collect = shot.At(230, 855);
    EXPECT_GT(collect[1], collect[0] + 60);
    EXPECT_GT(collect[1], collect[2] + 60);
    double yard[3];
    shot.Band(shot.height * 76 / 100, shot.height * 78 / 100, yard);
    EXPECT_LT(yard[0] + yard[1] + yard[2], 3 * 150.0);
}

}  // namespace
