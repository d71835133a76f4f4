// What the window system does to the game's window, kept apart from the tests: X11's names (None, Bool,
// Status) clash with GoogleTest's.
#include "tests/engine/platform/window_system.h"

#include <SDL.h>
#include <SDL_syswm.h>
#ifdef BRICK_TEST_X11
#include <X11/Xlib.h>
#endif

namespace test_support {

bool AskWindowToClose() {
#ifdef BRICK_TEST_X11
    // The message a window manager sends when the player clicks the window's close button.
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    ::Display* display = info.info.x11.display;
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = info.info.x11.window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    if (XSendEvent(display, info.info.x11.window, False, NoEventMask, &close) == 0) return false;
    XFlush(display);
    return true;
#else
    return false;
#endif
}

}  // namespace test_support
