// The publisher's reports as the data folder keeps them: one JSON line each in "analytics.jsonl", which
// never grows past its cap, and trouble writing it said once, not once a report.
#include "engine/sdk/sdk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "tests/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> logged;

class Sdk : public ::testing::Test {
protected:
    void SetUp() override {
        logged.clear();
        engine::SetLogSink([](const std::string& line) { logged.push_back(line); });
        engine::PublisherSdk::Get().SetDataFolder(dir.String());
    }
    void TearDown() override {
        engine::PublisherSdk::Get().SetDataFolder("");
        engine::SetLogSink(nullptr);
    }
    std::string Text(const std::string& name) const { return engine::ReadWholeFile((dir / name).string()).value_or("<none>"); }
    test_support::ScratchDir dir{"sdk"};
};

// A full file becomes "analytics.jsonl.1" (the one before it goes) and the next report begins a new one.
TEST_F(Sdk, AFullLogBeginsAnewAndKeepsTheOneBefore) {
    engine::PublisherSdk& sdk = engine::PublisherSdk::Get();
    std::ofstream(dir / "analytics.jsonl.1") << "the oldest\n";
    const std::string full(engine::PublisherSdk::kMaxLogBytes - 20, 'x');
    std::ofstream(dir / "analytics.jsonl") << full << '\n';
    sdk.SetTime(2.5);
    sdk.LevelStarted(3);
    EXPECT_EQ(Text("analytics.jsonl.1"), full + '\n');
    EXPECT_EQ(Text("analytics.jsonl"), "{\"event\":\"level_started\",\"level\":3,\"time\":2.500}\n");
    sdk.LevelFinished(true, 0);
    EXPECT_EQ(Text("analytics.jsonl.1"), full + '\n');
    EXPECT_EQ(logged.size(), 0u);
}

// Trouble is said once for as long as it lasts, and once more when it is over.
TEST_F(Sdk, TroubleWritingTheLogIsSaidOncePerKind) {
    engine::PublisherSdk& sdk = engine::PublisherSdk::Get();
    fs::create_directory(dir / "analytics.jsonl");
    const int before = sdk.Reports();
    for (int i = 0; i < 20; ++i) sdk.LevelStarted(i);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("analytics: cannot write"), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("not a regular file"), std::string::npos) << logged[0];
    EXPECT_EQ(sdk.Reports() - before, 20);  // made, and dropped
    fs::remove(dir / "analytics.jsonl");
    sdk.LevelStarted(20);
    sdk.LevelStarted(21);
    EXPECT_EQ(logged.size(), 2u);
    EXPECT_EQ(Text("analytics.jsonl").rfind("{\"event\":\"level_started\",\"level\":20,", 0), 0u);
}

}  // namespace
