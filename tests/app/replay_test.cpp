// Replays through the executable: a recorded monkey game plays back to the same state second by second,
// and a changed input shows in the checksums from its second on.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/files.h"

namespace {

namespace fs = std::filesystem;

struct GameRun {
    int code = 0;
    std::vector<std::string> checksums;  // "checksum <second> <hash>" lines
    std::string summary;                 // the last line
};

GameRun RunGame(const std::string& args, const std::string& env = "") {
    const std::string cmd = env + " " + std::string(BRICKCREW_EXE) + " " + args + " 2>/dev/null";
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
    GameRun Replay(const fs::path& file, const std::string& more = "") {
        return RunGame("--replay " + file.string() + " " + more);
    }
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
    // Played: cut short (no end line) it plays up to its last event; a last line without its line break
    // was cut mid-write and is left out; an empty save is a damaged one, which the game sets aside.
    const struct {
        const char* text;
        size_t checksums;
    } played[] = {
        {"brickcrew-replay 1\nseed 3\ndt 0.05\n10 down 100 100\n11 up 100 100\n45 hover 3 4\n", 2},  // 46 frames
        {"brickcrew-replay 1\nseed 3\ndt 0.05\n30 down 100 100\n31 up 100 100\n45 hover 3 4", 1},    // 32 frames
        {"brickcrew-replay 1\nseed 3\ndt 0.05\n30 down 100 100\n31 up 100 100\n45 hov", 1},
        {"brickcrew-replay 1\ndt 0.05\nsave \nend 50\n", 2},
        {"brickcrew-replay 1\ndt 0.05\nsave\nend 50\n", 2},
        {"brickcrew-replay 1\n0 dt 1e38\n2 dt 1e17\nend 5\n", 1},  // one frame of 1e38 s returns at once
    };
    for (const auto& c : played) {
        WriteFile(dir / "cut.replay", c.text);
        const GameRun cut = Replay(dir / "cut.replay");
        EXPECT_EQ(cut.code, 0) << c.text;
        EXPECT_EQ(cut.checksums.size(), c.checksums) << c.text;
    }
}

// A replay's save is read as the game reads its own: a negative worker count is no worker, and makes no
// room under the crew's cap for a million more.
TEST_F(Replays, ASaveLineWithANegativeCrewPlaysWithNone) {
    WriteFile(dir / "crew.replay",
              "brickcrew-replay 1\ndt 0.05\nsave {\"worker\":-1000000,\"worker2\":3,\"sellIndex\":2}\nend 100\n");
    const GameRun r = Replay(dir / "crew.replay");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.checksums.size(), 5u);
    EXPECT_NE(r.summary.find("\"worker\":0,\"worker2\":3,"), std::string::npos) << r.summary;
    EXPECT_NE(r.summary.find("\"sellIndex\":2,"), std::string::npos) << r.summary;
}

// A replay is what a bug report is, so someone else runs it: one that asks for more than ten game days
// of frames at its step (or more frames than ten days take at 60 a second) is refused with one line
// (exit code 2) before anything plays. Before, "end 1000000000000" was accepted and ran practically for
// ever, and so did a step of a nanosecond with as many frames.
TEST_F(Replays, AReplayOfMoreThanTenGameDaysIsRefused) {
    const struct {
        const char* text;
        int code;
        size_t checksums;
    } cases[] = {
        {"brickcrew-replay 1\nend 1000000000000\n", 2, 0},
        {"brickcrew-replay 1\n1000000000000 hover 1 1\n", 2, 0},
        {"brickcrew-replay 1\ndt 0.05\n10 press hire\nend 18446744073709551615\n", 2, 0},
        {"brickcrew-replay 1\ndt 1000\nend 865\n", 2, 0},
        {"brickcrew-replay 1\ndt 1000\n864 hover 1 1\n", 2, 0},       // 865 frames
        {"brickcrew-replay 1\ndt 1000\n1 hover 1 1\nend 864\n", 0, 864},  // ten days, one a frame
        {"brickcrew-replay 1\ndt 1000\n0 dt 1e30\nend 3\n", 0, 1},  // a long frame is one frame
        // A tiny step: a fraction of a game second, but more frames than ten days at 60 a second.
        {"brickcrew-replay 1\ndt 1e-9\nend 51840001\n", 2, 0},
        {"brickcrew-replay 1\ndt 1e-9\n51840000 hover 1 1\n", 2, 0},
    };
    for (const auto& c : cases) {
        WriteFile(dir / "long.replay", c.text);
        // (Bounded: one that is let through by mistake would play for hours.)
        const std::string cmd =
            "timeout 60 " + std::string(BRICKCREW_EXE) + " --replay " + (dir / "long.replay").string() + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        const int status = pclose(p);
        ASSERT_TRUE(WIFEXITED(status)) << c.text;
        EXPECT_EQ(WEXITSTATUS(status), c.code) << c.text << out.substr(0, 300);
        size_t checksums = 0;
        for (size_t at = out.find("checksum "); at != std::string::npos; at = out.find("checksum ", at + 1)) ++checksums;
        EXPECT_EQ(checksums, c.checksums) << c.text;
        if (c.code == 2) {
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.text << out;
            EXPECT_NE(out.find("ten game days"), std::string::npos) << c.text << out;
        }
    }
}

// A replay saves as it plays, so it never plays in a folder that holds a save: it refuses one (exit code
// 2, the save untouched), takes a folder without one, and by default plays in a temporary folder of its
// own that is gone afterwards.
TEST_F(Replays, PlaysInItsOwnFolderAndNeverOverAPlayersSave) {
    const std::string save = "{\"totalMoney\":123456,\"sellIndex\":4,\"brickPointIndex\":3000}";
    WriteFile(dir / "data" / "GameData.txt", save);
    WriteFile(dir / "run.replay", "brickcrew-replay 1\ndt 0.05\nsave {\"totalMoney\":5}\n3 down 9 9\nend 250\n");
    const GameRun refused = Replay(dir / "run.replay", "--data-dir " + (dir / "data").string());
    EXPECT_EQ(WEXITSTATUS(refused.code), 2);
    EXPECT_TRUE(refused.checksums.empty());
    EXPECT_EQ(ReadFile(dir / "data" / "GameData.txt"), save);

    fs::create_directories(dir / "tmp");
    const GameRun own = RunGame("--replay " + (dir / "run.replay").string(), "TMPDIR=" + (dir / "tmp").string());
    EXPECT_EQ(own.code, 0);
    EXPECT_EQ(own.checksums.size(), 12u);
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_EQ(ReadFile(dir / "data" / "GameData.txt"), save);

    const GameRun given = Replay(dir / "run.replay", "--data-dir " + (dir / "empty").string());
    EXPECT_EQ(given.code, 0);
    EXPECT_EQ(given.checksums, own.checksums);
    EXPECT_NE(ReadFile(dir / "empty" / "GameData.txt").find("\"totalMoney\":"), std::string::npos);
}

// A replay killed in its own temporary folder leaves the folder behind; the next replay clears what
// killed ones left, and nothing of a replay still running or of anyone else. Before, they piled up.
TEST_F(Replays, TheNextReplayClearsTheFoldersKilledReplaysLeft) {
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    const pid_t gone = fork();  // a process that has ended
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string dead = "brickcrew-replay-" + std::to_string(gone) + "-", alive = "brickcrew-replay-" + std::to_string(getpid()) + "-";
    const auto make = [&](const std::string& name) {
        fs::create_directories(tmp / name / "inside");
        WriteFile(tmp / name / "GameData.txt", "{}");
        return tmp / name;
    };
    const auto old = [](const fs::path& p) { fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(2)); };
    const struct {
        std::string name;
        bool cleared;
        std::function<void(const fs::path&)> more;
    } cases[] = {
        {dead + "aaaaaa", true, nullptr},                // killed
        {"brickcrew-replay-bbbbbb", true, old},          // killed, by an older version, hours ago
        {"brickcrew-replay-cccccc", false, nullptr},     // an older version's, written in just now
        {alive + "dddddd", false, nullptr},              // its process runs
        {dead + "eeeeee", false, nullptr},               // its lock is held: still running (below)
        {"brickcrew-replays", false, old},               // not a replay's
    };
    for (const auto& c : cases) {
        make(c.name);
        if (c.more) c.more(tmp / c.name);
    }
    const engine::FolderLock running((tmp / (dead + "eeeeee")).string(), "brickcrew.lock");
    ASSERT_EQ(running.GetState(), engine::FolderLock::State::Held);
    // A link of that name is never followed into what it points at.
    make("victim");
    fs::create_directory_symlink(tmp / "victim", tmp / (dead + "ffffff"));
    old(tmp / "victim");

    WriteFile(dir / "run.replay", "brickcrew-replay 1\ndt 0.05\nend 30\n");
    const GameRun r = RunGame("--replay " + (dir / "run.replay").string(), "TMPDIR=" + tmp.string());
    EXPECT_EQ(r.code, 0);
    for (const auto& c : cases) EXPECT_EQ(fs::exists(tmp / c.name), !c.cleared) << c.name;
    EXPECT_TRUE(fs::exists(tmp / "victim" / "GameData.txt"));
    EXPECT_TRUE(fs::is_symlink(tmp / (dead + "ffffff")));
    // And the replay's own folder is gone with it.
    size_t left = 0;
    for (const auto& e : fs::directory_iterator(tmp)) left += e.path().filename().string().rfind(alive, 0) == 0;
    EXPECT_EQ(left, 1u);  // the one made above
}

// A recording killed mid-run leaves whole lines up to about its last second: the file replays without a
// refused press, and its checksums are those of the same game played that far.
TEST_F(Replays, ARecordingKilledMidRunReplaysAsFarAsItGot) {
    const fs::path file = dir / "killed.replay";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string d = (dir / "data").string(), f = file.string();
        execl(BRICKCREW_EXE, BRICKCREW_EXE, "--headless", "--autoplay", "--monkey", "--seconds", "100000", "--dt",
              "0.0333333333", "--seed", "11", "--data-dir", d.c_str(), "--record", f.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // Past several of the stream's 4 KB blocks (about 15 game seconds), then at a moment of its own.
    std::error_code ec;
    for (int i = 0; i < 3000 && !(fs::exists(file) && fs::file_size(file, ec) > 5000); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(7));
    ASSERT_EQ(kill(pid, SIGKILL), 0) << "the recording ended before it was killed";
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string text = ReadFile(file);
    ASSERT_GT(text.size(), 5000u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find("\nend "), std::string::npos);

    const GameRun replayed = Replay(file);
    EXPECT_EQ(replayed.code, 0) << "a recorded press was refused";
    ASSERT_GE(replayed.checksums.size(), 10u);
    fs::remove_all(dir / "data");
    fs::create_directories(dir / "data");
    const GameRun full = RunGame("--headless --autoplay --monkey --checksums --dt 0.0333333333 --seed 11 --seconds " +
                                 std::to_string(replayed.checksums.size() + 2) + " --data-dir " +
                                 (dir / "data").string());
    ASSERT_GE(full.checksums.size(), replayed.checksums.size());
    EXPECT_TRUE(std::equal(replayed.checksums.begin(), replayed.checksums.end(), full.checksums.begin()));
}

}  // namespace
