#pragma once
// The system's requests to end the program (a terminal closed, Ctrl-C, a session ending, `kill`) as
// something the frame loop reads, so the program leaves as it does when the player quits, instead of
// being ended wherever it is.
namespace engine {

// From now on, every signal whose default is to end the program and that asks rather than reports a
// fault (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGALRM, SIGXCPU, ...) is recorded for
// StopRequested instead; one the program was started ignoring (nohup) stays ignored. A second SIGINT
// or SIGQUIT ends the program at once, for a player whose leave hangs. SIGXFSZ, which a file-size limit
// sends, is ignored: the write that passed the limit fails with EFBIG and says so. Call once, before
// anything else sets up signals (the window's library leaves ours in place). Does nothing where there
// are no such signals (the browser).
void CatchStopSignals();

// The first signal that asked the program to stop, or 0.
int StopRequested();

}  // namespace engine
