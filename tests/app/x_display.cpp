#include "tests/app/x_display.h"

#ifdef BRICK_TEST_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>
#endif

namespace test_support {

#ifdef BRICK_TEST_X11
namespace {

// The root's children titled `title` that are shown: without a window manager the game's window is
// one of them once it is up.
std::vector<Window> Titled(Display* display, const char* title) {
    std::vector<Window> found;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
        char* name = nullptr;
        XWindowAttributes a{};
        if (XFetchName(display, children[i], &name) && name) {
            if (std::strcmp(name, title) == 0 && XGetWindowAttributes(display, children[i], &a) &&
                a.map_state == IsViewable)
                found.push_back(children[i]);
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

// A window that went meanwhile is no failure of the test's: X errors are ignored, not fatal.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

template <class Act>
bool OnWindows(const char* title, Act act) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XSetErrorHandler(IgnoreErrors);
    const std::vector<Window> windows = Titled(display, title);
    for (Window w : windows) act(display, w);
    XSync(display, False);
    XCloseDisplay(display);
    return !windows.empty();
}

}  // namespace

bool TakeFocusFrom(const char* title) {
    return OnWindows(title, [](Display* display, Window w) {
        // First to the window, so that it has the focus to lose whatever it had (its library takes a
        // focus as settled after a moment), then to nobody.
        XSetInputFocus(display, w, RevertToNone, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        XSetInputFocus(display, None, RevertToNone, CurrentTime);
    });
}

bool HideWindows(const char* title) {
    return OnWindows(title, [](Display* display, Window w) { XUnmapWindow(display, w); });
}
#else
bool TakeFocusFrom(const char*) { return false; }
bool HideWindows(const char*) { return false; }
#endif

}  // namespace test_support
