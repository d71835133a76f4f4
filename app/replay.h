#pragma once
// The replay front end: a recorded run (replay_file.h has the file's format) played again exactly,
// headless, with the state checksum once a game second (recording.h).
//
// A replay runs the game's content from the asset folder it is given: a replay recorded with other
// content, or another build of the game's rules, shows where they differ as the first checksum that does.
#include "app/options.h"

namespace app {

// --replay FILE: plays the file back headless and prints the checksums, then the run's summary line.
// Returns 0, or 1 when the file cannot be read or a recorded press was refused (the run went elsewhere).
// It plays in a temporary folder of its own, removed at the end, or in --data-dir, which must hold no
// save (CheckOptions).
int RunReplay(const Options& options);

}  // namespace app
