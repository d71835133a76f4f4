#pragma once
// The window system acting on the game's window (the one with the current GL context), for tests.

namespace test_support {

// Sends the close request a window manager sends for the window's close button. False where the
// window system offers no way to (not X11).
bool AskWindowToClose();

}  // namespace test_support
