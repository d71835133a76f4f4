#pragma once
// What a window manager or another program does to the game's window, done from a test through the X
// display the game runs on. Kept apart from the tests: X11's names (None, Bool, Status) clash with
// GoogleTest's.

namespace test_support {

// Takes the keyboard focus from the top-level windows titled `title` (as another program coming to the
// front does); false without an X display or such a window.
bool TakeFocusFrom(const char* title);
// Unmaps (hides) the top-level windows titled `title`; false without an X display or such a window.
bool HideWindows(const char* title);

}  // namespace test_support
