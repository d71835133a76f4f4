// Killing the game at random moments, alone or with a second copy started on the same folder, never
// leaves the folder without a whole save, nor with less progress than the last save that was written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/files.h"
#include "game/state/save_manager.h"
#include "tests/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The game at the busy pace of these tests: a one-second step saves every ten frames, all the time.
pid_t StartGame(const fs::path& dir, int seed, bool autoplay) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    const std::string d = dir.string(), s = std::to_string(seed);
    if (autoplay)
        ::execl(BRICKCREW_EXE, BRICKCREW_EXE, "--headless", "--autoplay", "--dt", "1", "--seconds", "100000000",
                "--data-dir", d.c_str(), "--seed", s.c_str(), static_cast<char*>(nullptr));
    else
        ::execl(BRICKCREW_EXE, BRICKCREW_EXE, "--headless", "--dt", "1", "--seconds", "100000000", "--data-dir",
                d.c_str(), "--seed", s.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
}

// The save as the folder holds it at one moment, and which write put it there: a save renamed over
// it is a new file, one written in place a newer modification (either way the pair changes).
struct Look {
    bool present = false;
    std::optional<brick::GameData> data;  // set when the file is a whole save the game runs with
    ino_t inode = 0;
    int64_t modifiedNs = 0;
    bool SameWrite(const Look& o) const { return present == o.present && inode == o.inode && modifiedNs == o.modifiedNs; }
};

Look LookAt(const fs::path& save) {
    Look l;
    struct stat st {};
    if (::stat(save.c_str(), &st) != 0) return l;
    l.present = true;
    l.inode = st.st_ino;
    l.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    const auto text = engine::ReadWholeFile(save.string());
    brick::GameData d;
    if (text && brick::SaveManager::Parse(*text, d)) l.data = d;
    return l;
}

bool KilledOutright(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

// The save as the player would find it: present, whole, and a record the game runs with.
std::optional<brick::GameData> ValidSave(const fs::path& save) {
    const auto text = engine::ReadWholeFile(save.string());
    brick::GameData d;
    if (!text || !brick::SaveManager::Parse(*text, d)) return std::nullopt;
    return d;
}

int KeptAside(const fs::path& dir) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().find(".corrupt") != std::string::npos;
    return n;
}

// Watches the save while the game runs. A kill can come at any moment, so at every moment the folder
// must hold a whole save once it has one: a look that finds it missing or torn is the folder a kill
// then would leave. Looking about once a millisecond, a save written in place is caught within a few
// dozen looks (it stands torn for some percent of the time, in the sanitizer build as well), where
// killing alone would need as many rounds.
struct SaveWatch {
    fs::path save;
    Look first;           // when the round began
    bool wrote = false;   // a write since then
    bool everWhole = false;
    Clock::duration toFirstWrite{};
    int32_t progress = std::numeric_limits<int32_t>::min();  // the taps of the newest whole save seen
    std::string torn;     // what the first bad look found

    SaveWatch(fs::path path) : save(std::move(path)), first(LookAt(save)) {
        everWhole = first.data.has_value();
        if (first.data) progress = first.data->tapIndex;
    }
    // One look; false once the folder was seen without a whole save after having one.
    bool Check(Clock::time_point roundStart) {
        const Look l = LookAt(save);
        if (!l.SameWrite(first) && !wrote) {
            wrote = true;
            toFirstWrite = Clock::now() - roundStart;
        }
        if (l.data) {
            everWhole = true;
            progress = std::max(progress, l.data->tapIndex);
        } else if (everWhole && torn.empty()) {
            torn = l.present ? "a torn save" : "no save";
        }
        return torn.empty();
    }
    // Looks until `until` or until `stop` says so.
    template <typename Stop>
    void WatchUntil(Clock::time_point roundStart, Clock::time_point until, Stop stop) {
        while (Clock::now() < until && Check(roundStart) && !stop())
            std::this_thread::sleep_for(std::chrono::microseconds(700));
    }
};

TEST(CrashSafety, SigkillDuringSavesAlwaysLeavesACompleteSave) {
    const test_support::ScratchDir scratch("crash_saves");
    const fs::path dir = scratch.Path(), save = dir / "GameData.txt";
    std::mt19937 rng(12345);
    constexpr int kRounds = 30;
    for (int round = 0; round < kRounds; ++round) {
        SaveWatch watch(save);
        const auto t0 = Clock::now();
        const pid_t pid = StartGame(dir, round, false);
        ASSERT_GE(pid, 0);
        // 1. This child's first save (a sanitizer build takes half a second to start) ...
        watch.WatchUntil(t0, t0 + std::chrono::seconds(120), [&] { return watch.wrote; });
        // 2. ... then a random moment among the saves that follow, a few milliseconds apart.
        if (watch.wrote && watch.torn.empty()) {
            const auto killAt = Clock::now() + std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(rng));
            watch.WatchUntil(t0, killAt, [] { return false; });
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(watch.torn.empty()) << "round " << round << ": while the game ran the folder held " << watch.torn;
        ASSERT_TRUE(watch.wrote) << "round " << round << ": the game wrote no save";
        // Only a game that was still running counts: one that had exited on its own proves nothing.
        ASSERT_TRUE(KilledOutright(status)) << "round " << round << ": status " << status;
        const auto text = engine::ReadWholeFile(save.string());
        ASSERT_TRUE(text.has_value()) << "round " << round;
        ASSERT_TRUE(ValidSave(save).has_value()) << "round " << round << ": " << *text;
        ASSERT_EQ(KeptAside(dir), 0) << "round " << round;
    }
}

// Two copies started at once on one folder: one plays, the other says the folder is taken and leaves.
// Killed at random moments, the folder always keeps a whole save with at least the progress (taps) of
// the last save seen written. The moments are taken from what each round shows, not from a clock
// guessed once, so a slow or busy machine shifts them with the game: even rounds kill at a random
// moment after the round's first save, odd rounds at a random moment before the earliest first save
// seen so far (starting, taking the folder, loading).
TEST(CrashSafety, TwoCopiesOnOneFolderKilledAtRandomNeverLoseProgress) {
    const test_support::ScratchDir scratch("crash_two");
    const fs::path dir = scratch.Path(), save = dir / "GameData.txt";
    ASSERT_TRUE(engine::WriteFileAtomic(save.string(), "{\"sellIndex\":1,\"worker2\":3,\"totalMoney\":100}"));
    std::mt19937 rng(777);
    std::optional<Clock::duration> fastestFirstWrite;
    int32_t progress = ValidSave(save).value().tapIndex;
    int roundsWithSaves = 0, killedBeforeAnySave = 0;
    for (int round = 0; round < 100; ++round) {
        const bool amongSaves = round % 2 == 0 || !fastestFirstWrite;
        SaveWatch watch(save);
        const auto t0 = Clock::now();
        const pid_t pids[2] = {StartGame(dir, 2 * round + 1, true), StartGame(dir, 2 * round + 2, true)};
        ASSERT_GE(pids[0], 0);
        ASSERT_GE(pids[1], 0);
        // 1. Up to the kill, every save seen written raises the progress the folder must keep.
        if (amongSaves) {
            watch.WatchUntil(t0, t0 + std::chrono::seconds(120), [&] { return watch.wrote; });
            const auto killAt = Clock::now() + std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(rng));
            if (watch.wrote) watch.WatchUntil(t0, killAt, [] { return false; });
        } else {
            const auto span = std::chrono::duration_cast<std::chrono::microseconds>(*fastestFirstWrite).count();
            const auto killAt = t0 + std::chrono::microseconds(std::uniform_int_distribution<int64_t>(0, span)(rng));
            watch.WatchUntil(t0, killAt, [] { return false; });
        }
        // 2. Once one copy plays, the other must have left by itself.
        int status[2] = {-1, -1};
        for (const auto until = Clock::now() + std::chrono::seconds(60); watch.wrote && Clock::now() < until;) {
            if (::waitpid(pids[0], &status[0], WNOHANG) == pids[0] || ::waitpid(pids[1], &status[1], WNOHANG) == pids[1])
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int i = 0; i < 2; ++i)
            if (status[i] == -1) {
                ::kill(pids[i], SIGKILL);
                ::waitpid(pids[i], &status[i], 0);
            }
        ASSERT_TRUE(watch.torn.empty()) << "round " << round << ": while the game ran the folder held " << watch.torn;
        if (amongSaves) {
            ASSERT_TRUE(watch.wrote) << "round " << round << ": no save in two minutes";
            if (!fastestFirstWrite || watch.toFirstWrite < *fastestFirstWrite) fastestFirstWrite = watch.toFirstWrite;
        }
        progress = std::max(progress, watch.progress);
        // 3. Each copy was either killed or refused the folder (code 3); never both refused, and never
        //    both playing. A broken rule ends the test: the next rounds would only repeat it.
        int refused = 0;
        for (int s : status) {
            const bool busy = WIFEXITED(s) && WEXITSTATUS(s) == 3;
            ASSERT_TRUE(busy || KilledOutright(s)) << "round " << round << ": status " << s;
            refused += busy;
        }
        ASSERT_LE(refused, 1) << "round " << round;
        if (watch.wrote) {
            ASSERT_EQ(refused, 1) << "round " << round << ": both copies played on one folder";
        }
        roundsWithSaves += watch.wrote;
        killedBeforeAnySave += !watch.wrote;
        // 4. The folder as the next start finds it.
        const std::optional<brick::GameData> left = ValidSave(save);
        ASSERT_TRUE(left.has_value()) << "round " << round << ": no valid save left";
        ASSERT_GE(left->tapIndex, progress) << "round " << round << ": progress lost";
        progress = std::max(progress, left->tapIndex);
        ASSERT_EQ(KeptAside(dir), 0) << "round " << round;
    }
    // The rounds covered both kinds of moment, and the game made progress over them.
    EXPECT_GE(roundsWithSaves, 50);
    EXPECT_GT(killedBeforeAnySave, 10);
    EXPECT_GT(progress, 0);
    std::printf("rounds with saves %d, killed before any save %d, taps kept %d, earliest first save after %lld us\n",
                roundsWithSaves, killedBeforeAnySave, progress,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(*fastestFirstWrite).count()));
    // A start clears what killed saves left behind: at most the last kill's temporary remains.
    int temporaries = 0;
    for (const auto& e : fs::directory_iterator(dir)) temporaries += e.path().filename().string().find(".tmp") != std::string::npos;
    EXPECT_LE(temporaries, 1);
}

}  // namespace
