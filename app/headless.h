#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/options.h"
#include "content/world/game_world.h"
#include "engine/platform/stop_signals.h"

namespace engine {
class FileWriter;
}

namespace app {

// The exit code of a copy that finds its data folder held by another running copy.
inline constexpr int kFolderBusy = 3;
// The lock file in the data folder that a running game holds (engine::FolderLock).
inline constexpr const char* kLockFileName = "brickcrew.lock";

int RunHeadless(const Options& options);
// The exit code of a headless run or a replay: 0, or 128 + the signal that asked it to stop (as a
// shell reports a program that signal ended), once the game has left as at the end of the run.
inline int StoppedExitCode() {
    const int sig = engine::StopRequested();
    return sig == 0 ? 0 : 128 + sig;
}
std::string DefaultDataDir();
// The calendar time of the last leave written in the data folder's "session.json", or `otherwise`. The
// headless and screenshot runs start their clock there (plus --away): only the window reads the system's.
double LastLeave(const std::string& dataDir, double otherwise);
// The world's options from the command line: asset and data folders (the data folder made if missing), seed.
content::WorldOptions WorldOptionsFrom(const Options& options);
// The writer thread the saves of every world of this process go through.
engine::FileWriter& SaveWriter();

}  // namespace app
