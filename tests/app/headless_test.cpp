// The executable, as a person or a script runs it headless.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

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

fs::path FreshDir(const std::string& name) {
    fs::path d = fs::temp_directory_path() / ("brick_app_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(d);
    return d;
}

TEST(Headless, WritesTheSaveAtStartAutosavesAndPrintsTheSummary) {
    const fs::path d = FreshDir("summary");
    const std::string out = RunGame("--headless --seconds 25 --data-dir " + d.string());
    const auto j = nlohmann::json::parse(out);
    for (const char* k : {"totalMoney", "workerMoney", "workerLevel", "mergeMoney", "mergeLevel", "income",
                          "incomeMoney", "incomeLevel", "worker", "worker2", "worker25", "worker3", "worker4",
                          "brickPointIndex", "sellIndex", "tapIndex", "time"})
        EXPECT_TRUE(j.contains(k)) << k;
    EXPECT_NEAR(j["time"].get<double>(), 25.0, 1e-3);
    // The first start, 10 s, 20 s and leaving.
    EXPECT_EQ(j["saves"].get<int>(), 4);
    std::ifstream f(d / "GameData.txt");
    std::stringstream ss;
    ss << f.rdbuf();
    const auto saved = nlohmann::json::parse(ss.str());
    EXPECT_EQ(saved.size(), 16u);
    EXPECT_EQ(saved["totalMoney"], j["totalMoney"]);
    fs::remove_all(d);
}

std::string FileText(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(Headless, AwayPaysTheBreakOnceAndTheSummarySaysSo) {
    const fs::path d = FreshDir("away");
    RunGame("--headless --seconds 60 --data-dir " + d.string());
    const auto session = nlohmann::json::parse(FileText(d / "session.json"));
    const double rate = session["bricksPerSecond"].get<double>();
    ASSERT_GT(rate, 0.3);
    const auto before = nlohmann::json::parse(FileText(d / "GameData.txt"));
    const auto j = nlohmann::json::parse(RunGame("--headless --seconds 0 --away 240 --data-dir " + d.string()));
    const int bricks = int(std::floor(float(rate) * 240.0 * (1 + 1e-7)));
    ASSERT_LT(before["brickPointIndex"].get<int>() + bricks, 405);  // the first building does not cap it
    EXPECT_EQ(j["awaySeconds"].get<double>(), 240.0);
    EXPECT_EQ(j["offlineBricks"].get<int>(), bricks);
    EXPECT_NEAR(j["offlineMoney"].get<double>(), bricks * before["income"].get<double>(), 0.05);
    EXPECT_EQ(j["brickPointIndex"].get<int>(), before["brickPointIndex"].get<int>() + bricks);
    // Started again with no time away: nothing more.
    const auto again = nlohmann::json::parse(RunGame("--headless --seconds 0 --data-dir " + d.string()));
    EXPECT_EQ(again["offlineBricks"].get<int>(), 0);
    EXPECT_EQ(again["totalMoney"], j["totalMoney"]);
    fs::remove_all(d);
}

TEST(Headless, ADayWithBreaksGoesOnInOneReport) {
    const fs::path d = FreshDir("breaks");
    const auto j = nlohmann::json::parse(RunGame("--headless --autoplay --seconds 120 --breaks 60,3600 --data-dir " +
                                                 d.string() + " --report " + (d / "day.csv").string()));
    EXPECT_EQ(j["sessions"].get<int>(), 2);
    EXPECT_NEAR(j["time"].get<double>(), 120.0, 1e-3);
    EXPECT_EQ(j["awaySeconds"].get<double>(), 3600.0);
    const int offline = j["offlineBricks"].get<int>();
    EXPECT_GT(offline, 0);
    std::ifstream f(d / "day.csv");
    std::string line;
    std::getline(f, line);
    EXPECT_EQ(line, "time,money,income,worker,worker2,worker25,worker3,worker4,bricksLaid,level,meter,clock,"
                    "offlineBricks,offlineMoney");
    std::vector<std::vector<std::string>> rows;
    while (std::getline(f, line)) {
        std::vector<std::string> cells;
        std::stringstream ls(line);
        for (std::string c; std::getline(ls, c, ',');) cells.push_back(c);
        rows.push_back(cells);
    }
    ASSERT_EQ(rows.size(), 120u);
    // Second 60 is the end of the first session; second 61 comes an hour later, with the break paid.
    EXPECT_EQ(rows[59][0], "60");
    EXPECT_EQ(rows[59][11], "60");
    EXPECT_EQ(rows[59][12], "0");
    EXPECT_EQ(rows[60][0], "61");
    EXPECT_EQ(rows[60][11], "3661");
    EXPECT_EQ(rows[60][12], std::to_string(offline));
    EXPECT_GE(std::stoi(rows[60][8]), std::stoi(rows[59][8]) + offline);
    fs::remove_all(d);
}

TEST(Headless, HelpNamesTheOptions) {
    const std::string out = RunGame("--help");
    for (const char* opt : {"--headless", "--seconds", "--dt", "--data-dir", "--seed", "--away", "--breaks"})
        EXPECT_NE(out.find(opt), std::string::npos) << opt;
}

}  // namespace
