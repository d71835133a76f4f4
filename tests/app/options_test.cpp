// Each command-line option, checked by what it does to the game: the frames and game time a run plays,
// the autoplayer's taps and purchases, the random source, the asset folder and the balancing report.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Everything the game printed on stdout.
std::string RunGame(const std::string& args) {
    const std::string cmd = std::string(BRICKCREW_EXE) + " " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << cmd;
    return out;
}

// The summary line (the last line) of a headless run, in a fresh data folder.
nlohmann::json Summary(const std::string& args) {
    const test_support::ScratchDir data("options");
    const std::string out = RunGame("--headless --data-dir " + data.String() + " " + args);
    const size_t start = out.rfind('{');
    return nlohmann::json::parse(start == std::string::npos ? std::string("null") : out.substr(start), nullptr, false);
}

std::vector<std::string> Lines(const std::string& text, const std::string& prefix = "") {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

TEST(Options, SecondsAndTimeStepSetTheFramesAndTheGameTime) {
    const struct {
        const char* args;
        int frames;
        double time;
    } cases[] = {
        {"--seconds 3", 180, 3.0},  // 1/60 s unless told otherwise
        {"--seconds 3 --dt 0.05", 60, 3.0},
        {"--seconds 2 --dt 0.25", 8, 2.0},
        {"--seconds 0", 0, 0.0},
    };
    for (const auto& c : cases) {
        const nlohmann::json j = Summary(c.args);
        ASSERT_TRUE(j.is_object()) << c.args;
        EXPECT_EQ(j.value("frames", -1), c.frames) << c.args;
        EXPECT_NEAR(j.value("time", -1.0), c.time, 1e-3) << c.args;
    }
}

// The attentive autoplayer taps once every 1/rate seconds and buys what it can; without --autoplay
// nobody taps and the crew stays as it was (two first-tier workers and one second-tier worker).
TEST(Options, AutoplayTapsAtTheGivenRateAndBuys) {
    const struct {
        const char* args;
        int taps;
        bool hired;
    } cases[] = {
        {"--seconds 10", 0, false},
        {"--seconds 10 --autoplay", 30, true},  // three taps a second unless told otherwise
        {"--seconds 10 --autoplay --taps-per-second 2", 20, true},
        {"--seconds 10 --autoplay --taps-per-second 8", 80, true},
        {"--seconds 10 --autoplay --taps-per-second 0", 0, true},
    };
    for (const auto& c : cases) {
        const nlohmann::json j = Summary(c.args);
        ASSERT_TRUE(j.is_object()) << c.args;
        // The last tap may fall on the frame after the tenth second.
        EXPECT_NEAR(j.value("tapIndex", -100), c.taps, 1) << c.args;
        EXPECT_EQ(j.value("worker2", 0.0) > 1.0, c.hired) << c.args;
    }
}

// The seed places the crew at the start, so it shows in the first second's checksum.
TEST(Options, TheSeedChoosesTheRun) {
    const auto checksums = [](int seed) {
        const test_support::ScratchDir data("seed");
        return Lines(RunGame("--headless --seconds 3 --checksums --seed " + std::to_string(seed) + " --data-dir " +
                             data.String()),
                     "checksum ");
    };
    const std::vector<std::string> a = checksums(4), again = checksums(4), b = checksums(5);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a, again);
    EXPECT_NE(a[0], b[0]);
}

// A fresh game takes its record from the given asset folder.
TEST(Options, AssetsComeFromTheGivenFolder) {
    const test_support::ScratchDir assets("assets");
    fs::copy(fs::path(BRICK_TEST_ASSETS), assets.Path(), fs::copy_options::recursive);
    std::ifstream in(assets / "initial_values.json");
    nlohmann::json values = nlohmann::json::parse(in);
    in.close();
    values["totalMoney"] = 777;
    values["worker2"] = 4;
    std::ofstream(assets / "initial_values.json") << values.dump();
    const nlohmann::json j = Summary("--seconds 0 --assets " + assets.String());
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j.value("totalMoney", 0.0), 777.0);
    EXPECT_EQ(j.value("worker2", 0.0), 4.0);
    EXPECT_EQ(Summary("--seconds 0").value("totalMoney", 0.0), 30.0);
}

// One row a game second, ending on the state the summary reports.
TEST(Options, TheReportHasARowForEveryGameSecond) {
    const test_support::ScratchDir dir("report");
    const nlohmann::json j = Summary("--seconds 12 --autoplay --report " + (dir / "levels.csv").string());
    ASSERT_TRUE(j.is_object());
    std::ifstream f(dir / "levels.csv");
    std::stringstream text;
    text << f.rdbuf();
    const std::vector<std::string> rows = Lines(text.str());
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[0].rfind("time,money,income,", 0), 0u) << rows[0];
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i].substr(0, rows[i].find(',')), std::to_string(i));
    double money = -1;
    std::sscanf(rows.back().c_str(), "%*[^,],%lf", &money);
    EXPECT_NEAR(money, j.value("totalMoney", -100.0), 0.05);
}

}  // namespace
