#pragma once
// The one window of the game with its OpenGL context, pointer input and the game clock.
// No SDL or GL types here: the back end lives in window.cpp.
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

struct WindowConfig {
    std::string title = "Brick Crew";
    int width = 720;    // window size in screen points; portrait by default
    int height = 1280;
    bool hidden = false;  // for tests and screenshots
    bool vsync = true;
    int msaaSamples = 0;  // 0 = off; software GL pays per sample
    // Depth and stencil for the window's own framebuffer: only needed when the 3D scene is drawn
    // straight into it (the renderer at sceneScale 1).
    bool depthBuffer = true;
    // A desktop screen has no notch: these stand in for one, in window points (left, top, right,
    // bottom), so the safe-area layout can be tried and tested.
    glm::vec4 safeAreaInsets{0.0f};
};

// The primary pointer: the left mouse button, or the first finger down (later fingers are ignored
// until it lifts). Positions are drawable pixels, origin top-left, the same pixels as DrawableSize().
struct PointerState {
    bool down = false;  // went down during the last Poll
    bool held = false;  // is down now
    bool up = false;    // went up during the last Poll
    glm::vec2 position{0.0f};
    glm::vec2 downPosition{0.0f};  // where the current or last press started
};

struct PlatformEvents {
    bool quit = false;
    bool enteredBackground = false;  // phone: the app is being hidden, save now
    bool enteredForeground = false;
    bool focusLost = false;
    bool focusGained = false;
    bool resized = false;      // DrawableSize() changed
    bool hidden = false;       // the window was hidden or minimised: nothing of it can be seen
    bool shown = false;        // and back
    bool backPressed = false;  // Android back or Escape
    // The GL context was lost and is back (a browser may take it from a page): every GL object is
    // gone, so everything given to the GPU must be made again.
    bool contextRestored = false;
    float wheel = 0.0f;        // mouse wheel steps, positive away from the user
};

// Why Open failed.
enum class WindowError {
    None,
    NoDisplay,  // no display at all: SDL found only drivers that show nothing (offscreen, dummy)
    NoWindow,   // the display refused the window
    NoOpenGl,   // no OpenGL 3.3 or GLES 3.0 context
};

class Window {
 public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Creates the window and a GL 3.3 core context (GLES 3.0 as fallback), makes it current.
    // Returns false when there is no display or no usable GL, with the reason in Error(); one log line
    // for the last two, none for no display, which the caller says in its own words. Drivers that show
    // nothing (offscreen, dummy) count as no display unless SDL_VIDEODRIVER asks for them by name.
    bool Open(const WindowConfig& config);
    WindowError Error() const { return error_; }
    void Close();
    bool IsOpen() const { return window_ != nullptr; }

    // Drains the event queue. Call once per frame; pointer edges (down/up) are per call.
    PlatformEvents Poll(PointerState& pointer);
    // Whether any of the window can be seen (not hidden, not minimised).
    bool Visible() const;
    // True while the GL context is lost (the browser took it; nothing drawn shows), until Poll reports
    // contextRestored. The desktop's context is never lost.
    bool ContextLost() const;
    // Sleeps until an event comes or `seconds` pass; the event stays for Poll.
    void WaitEvents(double seconds);
    void Swap();

    glm::ivec2 DrawableSize() const;
    float DpiScale() const;  // drawable pixels per window point (2 on a retina-like screen)
    // The edges of the drawable that the system draws over (notch, rounded corners, home bar), in
    // drawable pixels: left, top, right, bottom.
    glm::vec4 SafeAreaInsets() const;

    // Seconds since Open, from the performance counter: the one clock of the game.
    double Seconds() const;

    // A writable per-user folder ending with a separator, or "" if there is none.
    static std::string PrefPath(const std::string& org, const std::string& app);

    // Reads the back buffer (call after drawing, before Swap) and writes it as PNG.
    bool SaveScreenshot(const std::string& pngPath) const;
    // The same pixels in memory: RGB, rows top first, DrawableSize() of them (desktop only).
    bool ReadPixels(std::vector<unsigned char>& rgb) const;

    // Called at the moment the platform hides the game, from inside the platform's own event: a browser
    // tab that is hidden or a page that is left gets no more frames, so what must be kept is kept here,
    // not on the next Poll (which still reports enteredBackground). The desktop reports it by Poll only.
    std::function<void()> onHidden;

    // Where the browser owns the loop (the web back end): calls `frame` once per display refresh until
    // it returns false, and returns at once; the frames come from the browser's event loop.
    static void RunAnimationFrames(std::function<bool()> frame);

 private:
    void* window_ = nullptr;   // SDL_Window
    void* context_ = nullptr;  // SDL_GLContext
    unsigned long long startCounter_ = 0;
    double counterPeriod_ = 0.0;
    long long primaryFinger_ = -1;  // SDL_FingerID of the primary pointer, -1 when none
    bool mouseHeld_ = false;
    WindowError error_ = WindowError::None;
    glm::vec4 safeAreaPoints_{0.0f};
};

}  // namespace engine
