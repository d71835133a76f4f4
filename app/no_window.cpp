// The headless-only executable (the web build's node target): there is no window to open, so Run plays
// headless and a busy data folder is only told in the log.
#include "app/windowed.h"

namespace app {

int RunWindowed(const Options&) { return kNoWindow; }
bool ShowFolderBusy(const Options&, const std::string&) { return false; }

}  // namespace app
