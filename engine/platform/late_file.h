#pragma once
// Files a platform may leave out of its first load, where every byte of that load keeps the player
// waiting (the browser's download): such a file is fetched in the background when it is first asked
// for, and is then at its path like any other. Where the files are on disk from the start (the desktop,
// the headless run) every file is there at once, and a missing one is for its reader to report.
#include <string>

namespace engine {

enum class LateFile {
    Here,      // at its path (or never left out: read it as any other)
    Fetching,  // on its way
    Missing,   // not asked for yet, or its fetch failed (offline with no copy kept): ask again to retry
};

// Where the file at `path` stands. With `fetch`, a missing one is asked for; the browser starts the
// fetch once the game's first picture is shown, so it never shares the link with the first download.
LateFile LateFileAt(const std::string& path, bool fetch);

}  // namespace engine
