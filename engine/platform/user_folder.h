#pragma once
// The per-user folder where a program keeps its data, found without opening any window or sound
// library, so a run without a window loads none.
#include <string>

namespace engine {

// The folder for `app` of `org`, made if missing, ending with a separator; "" (with one log line) when
// there is no home to put it in or it cannot be made.
//   desktop: $XDG_DATA_HOME/<org>/<app>/, else $HOME/.local/share/<org>/<app>/ (without <org>/ when it
//            is empty); each missing folder is made private to the user (0700). It is the folder SDL
//            names for the same two words, so a save made by either build is found by the other. An
//            empty variable counts as unset.
//   browser: the page's data folder, kept in IndexedDB (Window::PrefPath).
std::string UserDataFolder(const std::string& org, const std::string& app);

}  // namespace engine
