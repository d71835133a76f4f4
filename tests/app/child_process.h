#pragma once
// The game as a child process of a test: started as a person starts it, waited for with a bound.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <thread>

namespace test_support {

// In the child, before it becomes the game: every signal at its default and none blocked, as a program
// started from a desktop or from a shell in front has them (a test runner may ignore or block some).
inline void DefaultSignals() {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
}

// The child's wait status once it has ended, waiting at most `seconds`; nothing while it still runs.
inline std::optional<int> WaitForExit(pid_t pid, int seconds) {
    for (int i = 0; i <= seconds * 50; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        if (i < seconds * 50) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

// Ends a child that still runs, and collects it.
inline void EndChild(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace test_support
