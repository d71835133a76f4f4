#pragma once
// What every way of running the game shares, on every platform: the data folder and its lock, the
// world's options from the command line, the save writer, the calendar time of the last leave, and
// the summary line a headless run or a replay ends with. The front ends (windowed.h, headless.h,
// replay.h, web_main.cpp) build on it; it knows none of them.
#include <optional>
#include <string>

#include "app/options.h"
#include "engine/platform/stop_signals.h"

// Declared only: the command line's file includes this beside the parser, and stays a light compile.
namespace brick {
struct GameData;
}
namespace content {
struct WorldOptions;
}
namespace engine {
class FileWriter;
}

namespace app {

// The exit code of a copy that finds its data folder held by another running copy.
inline constexpr int kFolderBusy = 3;
// The lock file in the data folder that a running game holds (engine::FolderLock).
inline constexpr const char* kLockFileName = "brickcrew.lock";

// The exit code of a headless run or a replay: 0, or 128 + the signal that asked it to stop (as a
// shell reports a program that signal ended), once the game has left as at the end of the run.
inline int StoppedExitCode() {
    const int sig = engine::StopRequested();
    return sig == 0 ? 0 : 128 + sig;
}
// The per-user data folder (without its trailing separator), or "." where there is none.
std::string DefaultDataDir();
// The calendar time of the last leave written in the data folder's "session.json", or `otherwise`. The
// headless and screenshot runs start their clock there (plus --away): only the window reads the system's.
double LastLeave(const std::string& dataDir, double otherwise);
// The world's options from the command line: asset and data folders (the data folder made if missing), seed.
content::WorldOptions WorldOptionsFrom(const Options& options);
// The writer thread the saves of every world of this process go through.
engine::FileWriter& SaveWriter();

// The save file in a data folder, if there is one.
std::optional<std::string> SaveFileText(const std::string& dataDir);
// Whether the folder holds a save file (of any kind, readable or not, a link too).
bool SaveFileExists(const std::string& dataDir);

// The one JSON line on stdout that a headless run or a replay ends with: the record as the save file
// writes it, with the run's own `members` (",\"time\":..." and so on) added inside the same object.
void PrintSummary(const brick::GameData& record, const std::string& members);

}  // namespace app
