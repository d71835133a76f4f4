#include "engine/platform/stop_signals.h"

#include <signal.h>

#include <initializer_list>

namespace engine {

namespace {

volatile sig_atomic_t requested = 0;

#ifndef __EMSCRIPTEN__
void OnStopSignal(int sig) {
    // Only what is safe in a signal handler: a flag, and for a repeated keyboard request the default.
    if (requested != 0 && (sig == SIGINT || sig == SIGQUIT)) {
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    if (requested == 0) requested = sig;
}

void CatchIfDefault(int sig) {
    struct sigaction now {};
    if (::sigaction(sig, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_DFL) return;
    struct sigaction ours {};
    ours.sa_handler = OnStopSignal;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_RESTART;  // a write or a wait in progress goes on; the loop looks at its next step
    ::sigaction(sig, &ours, nullptr);
}
#endif

}  // namespace

void CatchStopSignals() {
#ifndef __EMSCRIPTEN__
    // Faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) end the program as they do: the
    // state they leave is not one to save. SIGPIPE, a reader of our output that went (a launcher, a
    // `| head`), is a request like the others: the write that met it fails, and the game leaves saved.
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                    SIGPOLL,
#ifdef SIGPWR
                    SIGPWR,
#endif
#ifdef SIGSTKFLT
                    SIGSTKFLT,
#endif
                   })
        CatchIfDefault(sig);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) CatchIfDefault(sig);
#endif
    ::signal(SIGXFSZ, SIG_IGN);
#endif
}

int StopRequested() { return requested; }

}  // namespace engine
