#pragma once
// The game without a window: fixed time steps as fast as the machine goes, the headless player
// (--autoplay) at the pointer, sessions with breaks between them, and one JSON summary line at the end.
#include "app/options.h"

namespace app {

// The process's exit code (StoppedExitCode()).
int RunHeadless(const Options& options);

}  // namespace app
