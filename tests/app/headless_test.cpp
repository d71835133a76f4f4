// The executable, as a person or a script runs it headless.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

TEST(Headless, HelpNamesTheOptions) {
    const std::string out = RunGame("--help");
    for (const char* opt : {"--headless", "--seconds", "--dt", "--data-dir", "--seed"})
        EXPECT_NE(out.find(opt), std::string::npos) << opt;
}

}  // namespace
