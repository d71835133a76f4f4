// Killing the game at random moments while it saves never leaves a torn or empty save file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "engine/core/files.h"
#include "game/state/save_manager.h"

namespace {

namespace fs = std::filesystem;

TEST(CrashSafety, SigkillDuringSavesAlwaysLeavesACompleteSave) {
    const fs::path dir = fs::temp_directory_path() / ("brick_crash_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::mt19937 rng(12345);
    int killedWhileRunning = 0;
    for (int round = 0; round < 30; ++round) {
        // A one-second time step makes the game save every ten frames: saves all the time.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::string d = dir.string();
            execl(BRICKCREW_EXE, BRICKCREW_EXE, "--headless", "--dt", "1", "--seconds", "100000000", "--data-dir",
                  d.c_str(), "--seed", std::to_string(round).c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // The first round waits for the first save (a sanitizer build starts slowly); then a random moment.
        for (int i = 0; round == 0 && i < 2000 && !fs::exists(dir / "GameData.txt"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(30, 400)(rng)));
        if (kill(pid, SIGKILL) == 0) ++killedWhileRunning;
        int status = 0;
        waitpid(pid, &status, 0);
        const auto text = engine::ReadWholeFile((dir / "GameData.txt").string());
        ASSERT_TRUE(text.has_value()) << "round " << round;
        brick::GameData d;
        ASSERT_TRUE(brick::SaveManager::Parse(*text, d)) << "round " << round << ": " << *text;
        EXPECT_EQ(text->front(), '{');
        EXPECT_EQ(text->back(), '}');
        EXPECT_FALSE(fs::exists(dir / "GameData.txt.corrupt")) << "round " << round;
    }
    EXPECT_GT(killedWhileRunning, 20);
    fs::remove_all(dir);
}

}  // namespace
