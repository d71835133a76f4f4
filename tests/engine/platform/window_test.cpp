// The desktop window as a player uses it: presses, drags, releases and touches put into SDL's event
// queue land on the pixel and on the interface element under them, at two window sizes; quitting,
// closing, going to the background and the back key reach the game as the events it acts on. Needs a
// display (CTest runs it under Xvfb); without one it skips.
#include "engine/platform/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/scene.h"
#include "engine/ui/ui.h"
#include "tests/engine/platform/window_system.h"
#include "tests/scratch_dir.h"

namespace engine {
namespace {

TEST(Window, PrefPathIsAFolderPath) {
    const std::string path = Window::PrefPath("BrickCrewTests", "platform_tests");
    if (path.empty()) GTEST_SKIP() << "no writable home here";
    EXPECT_EQ(path.back(), '/');
    std::ofstream probe(path + "probe.txt");
    EXPECT_TRUE(probe.good());
    probe.close();
    std::remove((path + "probe.txt").c_str());
}

bool OpenHidden(Window& window, int width, int height) {
    WindowConfig config;
    config.width = width;
    config.height = height;
    config.hidden = true;
    config.vsync = false;
    return window.Open(config);
}

TEST(Window, OpensHiddenRunsTheClockAndSavesScreenshots) {
    Window window;
    EXPECT_FALSE(window.IsOpen());
    EXPECT_EQ(window.DrawableSize(), glm::ivec2(0));
    EXPECT_EQ(window.Seconds(), 0.0);
    const test_support::ScratchDir dir("window");
    EXPECT_FALSE(window.SaveScreenshot((dir / "never.png").string()));
    if (!OpenHidden(window, 90, 160)) GTEST_SKIP() << "no display or no OpenGL";
    EXPECT_TRUE(window.IsOpen());
    EXPECT_EQ(window.DrawableSize(), glm::ivec2(90, 160));
    EXPECT_GE(window.DpiScale(), 1.0f);

    // The clock counts seconds from Open.
    const double t0 = window.Seconds();
    EXPECT_LT(t0, 1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const double t1 = window.Seconds();
    EXPECT_GE(t1 - t0, 0.06);
    EXPECT_LT(t1 - t0, 30.0);

    const std::string path = (dir / "shot.png").string();
    ASSERT_TRUE(window.SaveScreenshot(path));
    std::ifstream png(path, std::ios::binary);
    char magic[4] = {};
    png.read(magic, 4);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    window.Swap();
    window.Close();
    EXPECT_FALSE(window.IsOpen());
}

// What a player's hand puts into SDL's queue, as the operating system would.
struct Hand {
    Uint32 windowId = 0;
    void Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) const {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = windowId;
            e.motion.x = x;
            e.motion.y = y;
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.windowID = windowId;
            e.button.button = button;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
        }
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    void Finger(Uint32 type, SDL_FingerID finger, float x, float y) const {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = finger;
        e.tfinger.x = x;
        e.tfinger.y = y;
        e.tfinger.pressure = 1.0f;
        e.tfinger.windowID = windowId;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
};

// An interface of four 256 x 256 corner panels, laid out for the window's aspect the way the game lays
// out its canvas (720 x 1280 on the tighter axis), and the one under a window pixel.
struct Corners {
    Scene scene;
    GameObject* canvas = nullptr;
    GameObject* panel[4] = {};  // top-left, top-right, bottom-left, bottom-right

    explicit Corners(glm::vec2 drawable) {
        canvas = &scene.CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        const glm::vec2 anchors[4] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
        const char* names[4] = {"top-left", "top-right", "bottom-left", "bottom-right"};
        for (int i = 0; i < 4; ++i) {
            panel[i] = &scene.CreateObject(names[i], canvas);
            auto& rect = panel[i]->AddComponent<UiRect>();
            rect.size = {256, 256};
            rect.anchored = true;
            rect.anchor = anchors[i];
            rect.offset = (glm::vec2(0.5f) - anchors[i]) * 256.0f;
            rect.raycastTarget = true;
        }
        scene.Load();
        // The whole window as the game's view, however wide.
        LayoutCanvas(*canvas, FitScreen(glm::ivec2(drawable), {}, 1e6f));
        viewport = drawable;
    }
    std::string Under(glm::vec2 pixels) {
        const glm::vec2 at = PointerToCanvas(pixels, viewport, canvas->GetComponent<Canvas>()->size);
        const std::vector<GameObject*> hits = RaycastUi(scene, at);
        return hits.empty() ? "nothing" : hits.front()->Name();
    }
    glm::vec2 viewport{0};
};

// Each size runs one player's session through the real back end: mouse presses, a drag, a click inside
// one frame, then touches with a second finger that must not take over.
TEST(Window, PressesDragsAndTouchesLandWhereThePlayerPoints) {
    for (const glm::ivec2 size : {glm::ivec2(360, 640), glm::ivec2(640, 400)}) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        Window window;
        if (!OpenHidden(window, size.x, size.y)) GTEST_SKIP() << "no display or no OpenGL";
        PointerState p;
        window.Poll(p);  // whatever the window system sent on opening
        const float s = window.DpiScale();
        const glm::vec2 drawable = glm::vec2(window.DrawableSize());
        ASSERT_EQ(drawable, glm::vec2(size) * s);
        Corners ui(drawable);
        const Hand hand{SDL_GetWindowID(SDL_GL_GetCurrentWindow())};
        const int w = size.x, h = size.y;

        // 1. A press near the top-right corner, held.
        hand.Mouse(SDL_MOUSEBUTTONDOWN, w - 25, 35);
        window.Poll(p);
        EXPECT_TRUE(p.down && p.held && !p.up);
        EXPECT_EQ(p.position, glm::vec2(w - 25, 35) * s);
        EXPECT_EQ(p.downPosition, p.position);
        EXPECT_EQ(ui.Under(p.position), "top-right");

        // 2. Dragged to the middle, then on to the bottom-left, over two frames.
        hand.Mouse(SDL_MOUSEMOTION, w / 2, h / 2);
        window.Poll(p);
        EXPECT_TRUE(!p.down && p.held && !p.up);
        EXPECT_EQ(p.position, glm::vec2(w / 2, h / 2) * s);
        EXPECT_EQ(ui.Under(p.position), "nothing");
        hand.Mouse(SDL_MOUSEMOTION, 30, h - 45);
        hand.Mouse(SDL_MOUSEBUTTONUP, 32, h - 40);
        window.Poll(p);
        EXPECT_TRUE(!p.down && !p.held && p.up);
        EXPECT_EQ(p.position, glm::vec2(32, h - 40) * s);
        EXPECT_EQ(p.downPosition, glm::vec2(w - 25, 35) * s) << "the press still starts where it was made";
        EXPECT_EQ(ui.Under(p.position), "bottom-left");
        window.Poll(p);
        EXPECT_TRUE(!p.down && !p.held && !p.up) << "edges last one frame";

        // 3. A click faster than a frame: down and up in one poll, at the bottom-right.
        hand.Mouse(SDL_MOUSEBUTTONDOWN, w - 40, h - 15);
        hand.Mouse(SDL_MOUSEBUTTONUP, w - 40, h - 15);
        window.Poll(p);
        EXPECT_TRUE(p.down && !p.held && p.up);
        EXPECT_EQ(ui.Under(p.position), "bottom-right");

        // 4. The right button is not the pointer.
        hand.Mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT);
        window.Poll(p);
        EXPECT_FALSE(p.down || p.held);

        // 5. A finger near the top-left; a second finger and the mouse are ignored while it is down.
        hand.Finger(SDL_FINGERDOWN, 7, 0.1f, 0.05f);
        window.Poll(p);
        EXPECT_TRUE(p.down && p.held);
        EXPECT_EQ(p.position, glm::vec2(0.1f, 0.05f) * drawable);
        EXPECT_EQ(ui.Under(p.position), "top-left");
        hand.Finger(SDL_FINGERDOWN, 8, 0.5f, 0.5f);
        hand.Finger(SDL_FINGERMOTION, 8, 0.6f, 0.6f);
        hand.Mouse(SDL_MOUSEBUTTONDOWN, w / 2, h / 2);
        hand.Mouse(SDL_MOUSEMOTION, w / 2, h / 3);
        window.Poll(p);
        EXPECT_FALSE(p.down);
        EXPECT_TRUE(p.held);
        EXPECT_EQ(p.position, glm::vec2(0.1f, 0.05f) * drawable);
        hand.Mouse(SDL_MOUSEBUTTONUP, w / 2, h / 3);
        hand.Finger(SDL_FINGERUP, 8, 0.6f, 0.6f);
        hand.Finger(SDL_FINGERMOTION, 7, 0.5f, 0.4f);
        window.Poll(p);
        EXPECT_FALSE(p.up) << "only the first finger lifts the pointer";
        EXPECT_TRUE(p.held);
        EXPECT_EQ(p.position, glm::vec2(0.5f, 0.4f) * drawable);
        hand.Finger(SDL_FINGERUP, 7, 0.93f, 0.97f);
        window.Poll(p);
        EXPECT_TRUE(p.up && !p.held);
        EXPECT_EQ(p.position, glm::vec2(0.93f, 0.97f) * drawable);
        EXPECT_EQ(ui.Under(p.position), "bottom-right");
        window.Close();
    }
}

std::string Flags(const PlatformEvents& e) {
    std::string s;
    const auto add = [&s](bool on, const char* name) {
        if (on) s += s.empty() ? name : std::string(" ") + name;
    };
    add(e.quit, "quit");
    add(e.enteredBackground, "background");
    add(e.enteredForeground, "foreground");
    add(e.focusLost, "focusLost");
    add(e.focusGained, "focusGained");
    add(e.backPressed, "back");
    add(e.wheel != 0.0f, "wheel");
    return s.empty() ? "none" : s;
}

TEST(Window, LeavingAndComingBackReachTheGame) {
    Window window;
    if (!OpenHidden(window, 200, 300)) GTEST_SKIP() << "no display or no OpenGL";
    PointerState p;
    window.Poll(p);
    const Uint32 id = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    const auto windowEvent = [id](Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = id;
        e.window.event = what;
        return e;
    };
    const auto key = [id](SDL_Keycode sym) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = id;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = sym;
        return e;
    };
    const auto plain = [](Uint32 type) {
        SDL_Event e{};
        e.type = type;
        return e;
    };
    const struct {
        SDL_Event event;
        const char* flags;
    } cases[] = {
        {plain(SDL_QUIT), "quit"},
        {plain(SDL_APP_TERMINATING), "quit"},
        {plain(SDL_APP_WILLENTERBACKGROUND), "background"},
        {plain(SDL_APP_DIDENTERBACKGROUND), "background"},
        {plain(SDL_APP_DIDENTERFOREGROUND), "foreground"},
        {windowEvent(SDL_WINDOWEVENT_CLOSE), "quit"},
        {windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), "focusLost"},
        {windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), "focusGained"},
        {key(SDLK_ESCAPE), "back"},
        {key(SDLK_AC_BACK), "back"},
        {key(SDLK_a), "none"},
    };
    for (const auto& c : cases) {
        SDL_Event e = c.event;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        EXPECT_EQ(Flags(window.Poll(p)), c.flags) << "event " << c.event.type;
    }
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = id;
    wheel.wheel.y = 2;
    wheel.wheel.preciseY = 2.0f;
    SDL_PushEvent(&wheel);
    EXPECT_EQ(window.Poll(p).wheel, 2.0f);

    // 2. The window's close button, as the window system reports it. SDL would add a quit event of its
    //    own for the last window; with that off, the close alone must quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (test_support::AskWindowToClose()) {
        // The request goes through the X server, which a busy machine may serve late.
        bool quit = false;
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             !quit && std::chrono::steady_clock::now() < until;) {
            quit = window.Poll(p).quit;
            if (!quit) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(quit) << "closing the window does not quit the game";
    }
    SDL_ResetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE);
    window.Close();
}

// With no display at all the window is refused as such, at once, instead of opening on a driver that
// shows nothing; asked for by name, such a driver is taken (it may still lack a window or GL).
TEST(Window, NoDisplayIsRefusedUnlessAnInvisibleDriverIsAskedFor) {
    struct SavedEnv {
        std::string name;
        std::optional<std::string> value;
    };
    std::vector<SavedEnv> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"}) {
        const char* v = std::getenv(name);
        saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
        unsetenv(name);
    }
    WindowConfig config;
    config.width = 90;
    config.height = 160;
    config.hidden = true;
    {
        Window window;
        EXPECT_FALSE(window.Open(config));
        EXPECT_EQ(window.Error(), WindowError::NoDisplay);
        EXPECT_FALSE(window.IsOpen());
    }
    for (const char* driver : {"offscreen", "dummy"}) {
        setenv("SDL_VIDEODRIVER", driver, 1);
        Window window;
        const bool opened = window.Open(config);
        EXPECT_NE(window.Error(), WindowError::NoDisplay) << driver;
        EXPECT_EQ(opened, window.Error() == WindowError::None) << driver;
    }
    for (const SavedEnv& e : saved) {
        if (e.value)
            setenv(e.name.c_str(), e.value->c_str(), 1);
        else
            unsetenv(e.name.c_str());
    }
}

}  // namespace
}  // namespace engine
