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
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/files.h"
#include "game/state/save_manager.h"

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

// Which file stands at the save's name. Every save renames a new file over it, so a new inode is a
// new save (the old one is still linked when the new one is made, so it can't get the same number).
std::optional<ino_t> SaveInode(const fs::path& save) {
    struct stat st {};
    if (::stat(save.c_str(), &st) != 0) return std::nullopt;
    return st.st_ino;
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

fs::path FreshDir(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("brick_crash_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(CrashSafety, SigkillDuringSavesAlwaysLeavesACompleteSave) {
    const fs::path dir = FreshDir("saves");
    const fs::path save = dir / "GameData.txt";
    std::mt19937 rng(12345);
    constexpr int kRounds = 30;
    int killedWhileRunning = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::optional<ino_t> before = SaveInode(save);
        const pid_t pid = StartGame(dir, round, false);
        ASSERT_GE(pid, 0);
        // 1. This child's first save (a sanitizer build takes half a second to start) ...
        bool wrote = false;
        for (const auto until = Clock::now() + std::chrono::seconds(60); !wrote && Clock::now() < until;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const std::optional<ino_t> now = SaveInode(save);
            wrote = now && now != before;
        }
        // 2. ... then a random moment among the saves that follow, a few milliseconds apart.
        if (wrote) std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(wrote) << "round " << round << ": the game wrote no save";
        // Only a game that was still running counts: one that had exited on its own proves nothing.
        killedWhileRunning += KilledOutright(status);
        EXPECT_TRUE(KilledOutright(status)) << "round " << round << ": status " << status;
        const auto text = engine::ReadWholeFile(save.string());
        ASSERT_TRUE(text.has_value()) << "round " << round;
        ASSERT_TRUE(ValidSave(save).has_value()) << "round " << round << ": " << *text;
        EXPECT_EQ(KeptAside(dir), 0) << "round " << round;
    }
    EXPECT_EQ(killedWhileRunning, kRounds);
    fs::remove_all(dir);
}

// Two copies started at once on one folder: one plays, the other says the folder is taken and leaves.
// Killed at random moments (starting, loading, saving), the folder always keeps a whole save with at
// least the progress (taps) of the last save seen written.
TEST(CrashSafety, TwoCopiesOnOneFolderKilledAtRandomNeverLoseProgress) {
    const fs::path dir = FreshDir("two");
    const fs::path save = dir / "GameData.txt";
    ASSERT_TRUE(engine::WriteFileAtomic(save.string(), "{\"sellIndex\":1,\"worker2\":3,\"totalMoney\":100}"));
    // How long a copy takes to its first save here; kills fall anywhere up to a bit past it.
    std::chrono::microseconds toFirstSave{};
    {
        const std::optional<ino_t> before = SaveInode(save);
        const auto t0 = Clock::now();
        const pid_t pid = StartGame(dir, 0, true);
        while (SaveInode(save) == before && Clock::now() - t0 < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        toFirstSave = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    std::mt19937 rng(777);
    std::uniform_int_distribution<int64_t> killAt(0, toFirstSave.count() * 16 / 10);
    int32_t progress = ValidSave(save).value().tapIndex;
    int roundsWithSaves = 0, refusals = 0;
    for (int round = 0; round < 100; ++round) {
        const std::optional<ino_t> before = SaveInode(save);
        const pid_t pids[2] = {StartGame(dir, 2 * round + 1, true), StartGame(dir, 2 * round + 2, true)};
        ASSERT_GE(pids[0], 0);
        ASSERT_GE(pids[1], 0);
        // 1. Up to the kill, every save seen written raises the progress the folder must keep.
        bool wrote = false;
        const auto killTime = Clock::now() + std::chrono::microseconds(killAt(rng));
        while (Clock::now() < killTime) {
            if (SaveInode(save) != before) {
                wrote = true;
                if (const auto d = ValidSave(save)) progress = std::max(progress, d->tapIndex);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // 2. Once one copy plays, the other must have left by itself.
        int status[2] = {-1, -1};
        for (const auto until = Clock::now() + std::chrono::seconds(20); wrote && Clock::now() < until;) {
            if (::waitpid(pids[0], &status[0], WNOHANG) == pids[0] || ::waitpid(pids[1], &status[1], WNOHANG) == pids[1])
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int i = 0; i < 2; ++i)
            if (status[i] == -1) {
                ::kill(pids[i], SIGKILL);
                ::waitpid(pids[i], &status[i], 0);
            }
        // 3. Each copy was either killed or refused the folder (code 3); never both refused, and never
        //    both playing.
        int refused = 0;
        for (int s : status) {
            const bool busy = WIFEXITED(s) && WEXITSTATUS(s) == 3;
            EXPECT_TRUE(busy || KilledOutright(s)) << "round " << round << ": status " << s;
            refused += busy;
        }
        EXPECT_LE(refused, 1) << "round " << round;
        if (wrote) {
            EXPECT_EQ(refused, 1) << "round " << round << ": both copies played on one folder";
        }
        refusals += refused;
        roundsWithSaves += wrote;
        // 4. The folder as the next start finds it.
        const std::optional<brick::GameData> left = ValidSave(save);
        ASSERT_TRUE(left.has_value()) << "round " << round << ": no valid save left";
        EXPECT_GE(left->tapIndex, progress) << "round " << round << ": progress lost";
        progress = std::max(progress, left->tapIndex);
        EXPECT_EQ(KeptAside(dir), 0) << "round " << round;
    }
    // The rounds covered both kinds of moment, and the game made progress over them.
    EXPECT_GT(roundsWithSaves, 10);
    EXPECT_LT(roundsWithSaves, 95);
    EXPECT_GT(refusals, 10);
    EXPECT_GT(progress, 0);
    std::printf("rounds with saves %d, refusals %d, taps kept %d, first save after %lld us\n", roundsWithSaves,
                refusals, progress, static_cast<long long>(toFirstSave.count()));
    // A start clears what killed saves left behind: at most the last kill's temporary remains.
    int temporaries = 0;
    for (const auto& e : fs::directory_iterator(dir)) temporaries += e.path().filename().string().find(".tmp") != std::string::npos;
    EXPECT_LE(temporaries, 1);
    fs::remove_all(dir);
}

}  // namespace
