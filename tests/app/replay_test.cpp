// Replays through the executable: a recorded monkey game plays back to the same state second by second,
// and a changed input shows in the checksums from its second on.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct GameRun {
    int code = 0;
    std::vector<std::string> checksums;  // "checksum <second> <hash>" lines
    std::string summary;                 // the last line
};

GameRun RunGame(const std::string& args) {
    const std::string cmd = std::string(BRICKCREW_EXE) + " " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    GameRun r;
    r.code = pclose(p);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("checksum ", 0) == 0)
            r.checksums.push_back(line);
        else if (!line.empty())
            r.summary = line;
    }
    return r;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void WriteFile(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

// The summary's record, without the members that differ between a run and its replay.
std::string RecordOf(const std::string& summary) { return summary.substr(0, summary.find(",\"time\"")); }

class Replays : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("brick_replay_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
    }
    void TearDown() override { fs::remove_all(dir); }
    // Three minutes of monkey play at 30 frames a second, recorded, with its checksums.
    GameRun Record(uint64_t seed) {
        return RunGame("--headless --autoplay --monkey --seconds 180 --dt 0.0333333333 --seed " + std::to_string(seed) +
                       " --data-dir " + (dir / "data").string() + " --record " + (dir / "run.replay").string() +
                       " --checksums");
    }
    GameRun Replay(const fs::path& file) { return RunGame("--replay " + file.string()); }
    fs::path dir;
};

// A fresh game, and one resumed from a save mid-level (the replay carries the save it started from).
TEST_F(Replays, ARecordedMonkeyGamePlaysBackToTheSameStateEverySecond) {
    struct Case {
        const char* save;  // nullptr: a fresh game
        uint64_t seed;
    };
    for (const Case c : {Case{nullptr, 5},
                         Case{"{\"totalMoney\":900,\"worker\":1,\"worker2\":4,\"worker25\":1,\"sellIndex\":2,"
                              "\"brickPointIndex\":700,\"tapIndex\":9}",
                              17}}) {
        SCOPED_TRACE(c.save ? "resumed game" : "fresh game");
        fs::remove_all(dir / "data");
        fs::create_directories(dir / "data");
        if (c.save) WriteFile(dir / "data" / "GameData.txt", c.save);
        const GameRun recorded = Record(c.seed);
        ASSERT_EQ(recorded.code, 0);
        ASSERT_GE(recorded.checksums.size(), 179u);
        const std::string file = ReadFile(dir / "run.replay");
        EXPECT_EQ(file.find("save ") != std::string::npos, c.save != nullptr);
        EXPECT_NE(file.find(" press "), std::string::npos);
        EXPECT_NE(file.find(" move "), std::string::npos);
        // The data folder has moved on since; the replay starts from what the file says.
        const GameRun replayed = Replay(dir / "run.replay");
        EXPECT_EQ(replayed.code, 0) << "a recorded press was refused in the replay";
        EXPECT_EQ(replayed.checksums, recorded.checksums);
        EXPECT_EQ(RecordOf(replayed.summary), RecordOf(recorded.summary));
    }
}

TEST_F(Replays, AChangedEventChangesTheChecksumsFromItsSecondOn) {
    ASSERT_EQ(Record(29).code, 0);
    const std::string file = ReadFile(dir / "run.replay");
    const GameRun original = Replay(dir / "run.replay");
    ASSERT_EQ(original.code, 0);
    // Drop the first hire after the first minute: one worker fewer from that frame on.
    std::istringstream in(file);
    std::string changed, line;
    long droppedFrame = -1;
    while (std::getline(in, line)) {
        const bool hire = line.find(" press hire") != std::string::npos && std::isdigit(line[0]);
        if (hire && droppedFrame < 0 && std::stol(line) > 60 * 30) {
            droppedFrame = std::stol(line);
            continue;
        }
        changed += line + "\n";
    }
    ASSERT_GE(droppedFrame, 0) << "the monkey hired nobody after the first minute";
    WriteFile(dir / "changed.replay", changed);
    const GameRun replayed = Replay(dir / "changed.replay");
    ASSERT_EQ(replayed.checksums.size(), original.checksums.size());
    // The same up to the second before the change, different at the first print after it.
    const size_t changedSecond = size_t(droppedFrame / 30);  // checksum i is printed at second i + 1
    for (size_t i = 0; i < changedSecond && i < original.checksums.size(); ++i)
        ASSERT_EQ(replayed.checksums[i], original.checksums[i]) << "before the change, second " << i + 1;
    ASSERT_LT(changedSecond, original.checksums.size());
    EXPECT_NE(replayed.checksums[changedSecond], original.checksums[changedSecond]);
}

TEST_F(Replays, ADamagedFileIsRefusedWithoutAGame) {
    for (const char* text : {"", "not a replay\n", "brickcrew-replay 9\n", "brickcrew-replay 1\ndt -1\n",
                             "brickcrew-replay 1\n12 down 1 2\n3 up 1 2\n", "brickcrew-replay 1\n4 wave 1 2\n"}) {
        WriteFile(dir / "bad.replay", text);
        const GameRun r = Replay(dir / "bad.replay");
        EXPECT_NE(r.code, 0) << text;
        EXPECT_TRUE(r.checksums.empty()) << text;
    }
    // Cut short (no end line): plays up to its last event.
    WriteFile(dir / "cut.replay", "brickcrew-replay 1\nseed 3\ndt 0.05\n10 down 100 100\n11 up 100 100\n45 hover 3 4\n");
    const GameRun cut = Replay(dir / "cut.replay");
    EXPECT_EQ(cut.code, 0);
    EXPECT_EQ(cut.checksums.size(), 2u);  // 46 frames of 0.05 s
}

}  // namespace
