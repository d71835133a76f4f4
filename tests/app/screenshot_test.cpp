// The windowed game as a player runs it: `brickcrew --screenshot` draws a real picture, and quitting
// the window saves what was played.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stb/stb_image.h>

#include "tests/app/child_process.h"
#include "tests/app/x_display.h"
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
    const test_support::ScratchDir scratch("shot");
    const fs::path dir = scratch.Path();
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
}

std::string ReadText(const fs::path& p) {
    std::string text;
    if (std::FILE* f = std::fopen(p.string().c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// The windowed game started as a child as a person starts it (every signal at its default), with
// `args`, its output and its messages into `log`.
pid_t StartGame(const fs::path& log, const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        test_support::DefaultSignals();
        std::freopen(log.string().c_str(), "w", stdout);
        std::freopen(log.string().c_str(), "a", stderr);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 0);  // the display drivers' leaks at exit are not ours
        std::vector<char*> argv{const_cast<char*>(BRICKCREW_EXE)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(BRICKCREW_EXE, argv.data());
        _exit(127);
    }
    return pid;
}

// SIGTERM is what the desktop sends a program it closes, SIGHUP what a closed terminal sends, SIGINT and
// SIGQUIT what its keys do: each ends the game as the window's close button does, saved and left. The
// save of the first start and the session file are taken away before the signal, and the first
// autosave comes only 10 s of game time later, so a save there afterwards is the one made on leaving,
// however few frames a loaded machine got to play. Before, SIGHUP and SIGQUIT ended it unsaved.
TEST(Windowed, ASignalToStopQuitsTheWindowSaved) {
    for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        const test_support::ScratchDir dir("quit");
        const fs::path save = dir / "data" / "GameData.txt", session = dir / "data" / "session.json",
                       log = dir / "log.txt";
        const pid_t pid =
            StartGame(log, {"--autoplay", "--taps-per-second", "10", "--data-dir", (dir / "data").string()});
        ASSERT_GE(pid, 0);
        // 1. The first start's save, then a little play.
        for (int i = 0; i < 3000 && !fs::exists(save); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const bool started = fs::exists(save);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const std::string said = ReadText(log);
        if (said.find("no window could be opened") != std::string::npos || said.find("no display") != std::string::npos) {
            test_support::EndChild(pid);
            GTEST_SKIP() << "no window here";
        }
        ASSERT_TRUE(started) << ReadText(log);
        fs::remove(save);
        fs::remove(session);
        // 2. The signal; the game leaves by itself, saved.
        ASSERT_EQ(kill(pid, sig), 0);
        const std::optional<int> status = test_support::WaitForExit(pid, 60);
        if (!status) {
            test_support::EndChild(pid);
            FAIL() << "the game did not quit:\n" << ReadText(log);
        }
        ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << (WIFSIGNALED(*status) ? "ended by the signal\n" : "") << ReadText(log);
        ASSERT_TRUE(fs::exists(save)) << "leaving did not save";
        const auto saved = nlohmann::json::parse(ReadText(save), nullptr, false);
        ASSERT_TRUE(saved.is_object()) << ReadText(save);
        EXPECT_GE(saved.value("tapIndex", -1), 0) << ReadText(save);
        ASSERT_TRUE(fs::exists(session)) << "the leave was not written";
    }
}

// A window run with --seconds S ends after S of real time, however much of it the game stood still:
// its window out of focus (another program in front), or out of sight. Before, S counted only shown
// frames, and a window without focus (for ever, on a display without a window manager) never ended.
TEST(Windowed, SecondsAreRealTimeWhetherTheGamePlaysOrStandsStill) {
    for (const bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "out of sight" : "out of focus");
        const test_support::ScratchDir dir("seconds");
        const fs::path log = dir / "log.txt", out = dir / "out.txt";
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::freopen(out.string().c_str(), "w", stdout);
            std::freopen(log.string().c_str(), "w", stderr);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 0);
            execl(BRICKCREW_EXE, BRICKCREW_EXE, "--seconds", "4", "--data-dir", (dir / "data").string().c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // 1. Once its window is up, it loses the focus or goes out of sight for good.
        bool acted = false;
        for (int i = 0; i < 200 && !acted; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            acted = hide ? test_support::HideWindows("Brick Crew") : test_support::TakeFocusFrom("Brick Crew");
        }
        if (!acted) {
            test_support::EndChild(pid);
            if (ReadText(log).find("no display") != std::string::npos) GTEST_SKIP() << "no window here";
            GTEST_SKIP() << "no X11 display to act on the window through";
        }
        // 2. It ends by itself on time, with its figures: fewer frames than it would have played.
        const std::optional<int> status = test_support::WaitForExit(pid, 60);
        if (!status) {
            test_support::EndChild(pid);
            FAIL() << "the run did not end a minute after its 4 s:\n" << ReadText(log);
        }
        ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << ReadText(log);
        const auto figures = nlohmann::json::parse(ReadText(out), nullptr, false);
        ASSERT_TRUE(figures.is_object()) << ReadText(out) << ReadText(log);
        EXPECT_GE(figures.value("time", 0.0), 4.0);
        EXPECT_LT(figures.value("frames", 1000), 200) << "the game never stood still: the test did nothing";
    }
}

// Without vsync (none under the virtual display) the window caps its pace at 60 frames a second: the
// median time between shown frames is near 16.7 ms, never the few milliseconds a frame takes here,
// nor the 33 ms of a cap at 30. The band is wide for a loaded machine, and the window small, so that
// a software rasteriser on two busy cores still draws a frame well within its slot.
TEST(Windowed, FramesComeSixtyASecondWhereNothingElsePacesThem) {
    const test_support::ScratchDir dir("pace");
    const fs::path log = dir / "log.txt";
    const std::string cmd = "env -u BRICK_FPS_CAP " + std::string(BRICKCREW_EXE) + " --seconds 3 --window 360x640 --data-dir " +
                            (dir / "data").string() + " > " + log.string() + " 2>&1";
    const int rc = std::system(cmd.c_str());
    const std::string said = ReadText(log);
    if (said.find("no window could be opened") != std::string::npos || said.find("no display") != std::string::npos)
        GTEST_SKIP() << "no window here";
    ASSERT_EQ(rc, 0) << said;
    const size_t line = said.rfind("{\"frames\"");
    ASSERT_NE(line, std::string::npos) << said;
    const auto run = nlohmann::json::parse(said.substr(line, said.find('\n', line) - line), nullptr, false);
    ASSERT_TRUE(run.is_object() && run.contains("medianMs")) << said;
    const double median = run["medianMs"].get<double>();
    EXPECT_GT(median, 14.0) << said;
    EXPECT_LT(median, 25.0) << said;
}

// The picture is written as the game's other files are: into a plain file only, never through a link
// and never waiting on a FIFO. Before, a FIFO at the path held the run in its open for ever (a signal
// to stop could not end it), and a link had its target overwritten.
TEST(Screenshot, IsWrittenOnlyIntoAPlainFile) {
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "a FIFO at the path" : "a symbolic link at the path");
        const test_support::ScratchDir dir("shot_plain");
        const fs::path png = dir / "shot.png", target = dir / "elsewhere.txt", log = dir / "log.txt";
        if (fifo) {
            ASSERT_EQ(mkfifo(png.c_str(), 0644), 0);
        } else {
            std::FILE* f = std::fopen(target.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs("keep me", f);
            std::fclose(f);
            fs::create_symlink(target, png);
        }
        const pid_t pid =
            StartGame(log, {"--screenshot", png.string(), "--seconds", "0.5", "--data-dir", (dir / "data").string()});
        ASSERT_GE(pid, 0);
        const std::optional<int> status = test_support::WaitForExit(pid, 60);
        if (!status) test_support::EndChild(pid);
        const std::string said = ReadText(log);
        if (said.find("no window could be opened") != std::string::npos || said.find("no display") != std::string::npos)
            GTEST_SKIP() << "no window here";
        ASSERT_TRUE(status) << "the run did not end a minute after its half second:\n" << said;
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << said;
        EXPECT_NE(said.find("could not write the screenshot"), std::string::npos) << said;
        if (fifo) {
            EXPECT_TRUE(fs::is_fifo(fs::symlink_status(png)));
        } else {
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(png)));
            EXPECT_TRUE(ReadText(target) == "keep me") << "the link's target was written over";
        }
    }
}

// A break of a quarter of an hour: the game opens on the "While you were away" card. So does a first
// start with --away, which stands for a leave that long ago.
TEST(Screenshot, ABreakOpensOnTheWhileYouWereAwayCard) {
    for (const bool played : {true, false}) {
        SCOPED_TRACE(played ? "after a minute of play" : "a folder no game has left");
        const test_support::ScratchDir dir("shot_away");
        const std::string data = (dir / "data").string();
        const fs::path png = dir / "away.png";
        // A minute of play to measure the crew, then the window a quarter of an hour later.
        if (played)
            ASSERT_EQ(std::system((std::string(BRICKCREW_EXE) + " --headless --seconds 60 --data-dir " + data + " > /dev/null 2>&1").c_str()), 0);
        const std::string cmd = std::string(BRICKCREW_EXE) + " --screenshot " + png.string() + " --seconds 1 --away " +
                                (played ? "900" : "3600") + " --data-dir " + data + " > /dev/null 2>&1";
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
        // The card's paper above the middle of the screen (clear of a sell button), its orange title
        // ribbon above, the green Collect button below; the yard around it dimmed.
        EXPECT_TRUE(near(75, 600, 255, 250, 240));
        EXPECT_TRUE(near(100, 322, 250, 158, 31));
        const unsigned char* collect = shot.At(230, 702);
        EXPECT_GT(collect[1], collect[0] + 60);
        EXPECT_GT(collect[1], collect[2] + 60);
        double yard[3];
        shot.Band(shot.height * 76 / 100, shot.height * 78 / 100, yard);
        EXPECT_LT(yard[0] + yard[1] + yard[2], 3 * 150.0);
    }
}

}  // namespace
