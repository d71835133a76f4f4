#include "engine/platform/window.h"

#include <epoxy/gl.h>
#include <png.h>
#include <strings.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/platform/sdl_library.h"
#include "engine/platform/user_folder.h"

namespace engine {
namespace {

SDL_Window* AsSdl(void* w) { return static_cast<SDL_Window*>(w); }

// Only while SDL is open: every window call below runs on an open window or after Open loaded SDL.
const SdlCalls& SdlLib() { return *Sdl(); }

void LogError(const char* what) { Log("[platform] {}: {}", what, SdlLib().GetError()); }

// Asks SDL for a context of one flavour; null if the driver refuses it.
SDL_GLContext TryContext(SDL_Window* window, int profile, int major, int minor) {
    const SdlCalls& sdl = SdlLib();
    sdl.GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);
    sdl.GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    sdl.GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    return sdl.GL_CreateContext(window);
}

// Whether SDL_VIDEODRIVER (a comma-separated list) names the driver.
bool DriverRequested(const char* driver) {
    const char* wanted = SdlLib().GetHint(SDL_HINT_VIDEODRIVER);
    if (!wanted) return false;
    const size_t n = std::strlen(driver);
    for (const char* p = wanted; *p;) {
        const char* end = std::strchr(p, ',');
        const size_t len = end ? size_t(end - p) : std::strlen(p);
        if (len == n && strncasecmp(p, driver, n) == 0) return true;
        if (!end) break;
        p = end + 1;
    }
    return false;
}

}  // namespace

Window::~Window() { Close(); }

bool Window::Open(const WindowConfig& config) {
    if (window_) return true;
    error_ = WindowError::None;
    const SdlCalls* loaded = Sdl();
    if (!loaded) {
        error_ = WindowError::NoWindow;  // the line why is logged
        return false;
    }
    const SdlCalls& sdl = *loaded;
    // Touch is handled as touch; SDL's synthetic mouse events would press twice.
    sdl.SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    sdl.SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (sdl.InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        error_ = WindowError::NoDisplay;
        return false;
    }
    // With no display at all SDL falls back to a driver that shows nothing, and the game would play
    // unseen for ever. Those serve only where asked for by name (tests, tools).
    const char* driver = sdl.GetCurrentVideoDriver();
    for (const char* invisible : {"offscreen", "dummy"}) {
        if (driver && strcasecmp(driver, invisible) == 0 && !DriverRequested(driver)) {
            error_ = WindowError::NoDisplay;
            sdl.QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
            return false;
        }
    }
    sdl.GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    sdl.GL_SetAttribute(SDL_GL_DEPTH_SIZE, config.depthBuffer ? 24 : 0);
    sdl.GL_SetAttribute(SDL_GL_STENCIL_SIZE, config.depthBuffer ? 8 : 0);  // movers' ground shadows darken each pixel once
    sdl.GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    sdl.GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    sdl.GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    if (config.msaaSamples > 0) {
        sdl.GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        sdl.GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, config.msaaSamples);
    }
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= config.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    SDL_Window* window = sdl.CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          config.width, config.height, flags);
    if (!window) {
        error_ = WindowError::NoWindow;
        LogError("cannot create window");
        sdl.QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
        return false;
    }
    // Desktop first; a GLES 3.0 context runs the same shaders after a version-line swap.
    SDL_GLContext context = TryContext(window, SDL_GL_CONTEXT_PROFILE_CORE, 3, 3);
    if (!context) context = TryContext(window, SDL_GL_CONTEXT_PROFILE_ES, 3, 0);
    if (!context) {
        error_ = WindowError::NoOpenGl;
        LogError("no OpenGL 3.3 or GLES 3.0 context");
        sdl.DestroyWindow(window);
        sdl.QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
        return false;
    }
    sdl.GL_MakeCurrent(window, context);
    // Adaptive vsync if offered, plain vsync otherwise.
    if (config.vsync) {
        if (sdl.GL_SetSwapInterval(-1) != 0) sdl.GL_SetSwapInterval(1);
    } else {
        sdl.GL_SetSwapInterval(0);
    }
    window_ = window;
    context_ = context;
    safeAreaPoints_ = glm::max(config.safeAreaInsets, glm::vec4(0.0f));
    counterPeriod_ = 1.0 / static_cast<double>(sdl.GetPerformanceFrequency());
    startCounter_ = sdl.GetPerformanceCounter();
    primaryFinger_ = -1;
    mouseHeld_ = false;
    return true;
}

void Window::Close() {
    if (!window_) return;
    const SdlCalls& sdl = SdlLib();
    sdl.GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    sdl.DestroyWindow(AsSdl(window_));
    context_ = nullptr;
    window_ = nullptr;
    // Only our subsystems: audio may still be playing through its own.
    sdl.QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
}

PlatformEvents Window::Poll(PointerState& pointer) {
    PlatformEvents events;
    pointer.down = false;
    pointer.up = false;
    if (!window_) return events;
    const SdlCalls& sdl = SdlLib();

    // Window points and touch fractions both map to drawable pixels.
    int winW = 1, winH = 1;
    sdl.GetWindowSize(AsSdl(window_), &winW, &winH);
    const glm::vec2 drawable = glm::vec2(DrawableSize());
    const glm::vec2 pointScale = drawable / glm::max(glm::vec2(float(winW), float(winH)), glm::vec2(1.0f));

    auto press = [&](glm::vec2 p) {
        pointer.position = p;
        pointer.downPosition = p;
        pointer.down = true;
        pointer.held = true;
    };
    auto release = [&](glm::vec2 p) {
        pointer.position = p;
        pointer.up = true;
        pointer.held = false;
    };

    SDL_Event e;
    while (sdl.PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
            case SDL_APP_TERMINATING: events.quit = true; break;
            case SDL_APP_WILLENTERBACKGROUND:
            case SDL_APP_DIDENTERBACKGROUND: events.enteredBackground = true; break;
            case SDL_APP_DIDENTERFOREGROUND: events.enteredForeground = true; break;
            case SDL_WINDOWEVENT:
                // The window's close button. SDL adds a quit of its own only for the last window, and
                // not at all where SDL_QUIT_ON_LAST_WINDOW_CLOSE is off: the close itself is the quit.
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) events.quit = true;
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) events.focusLost = true;
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) events.focusGained = true;
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) events.resized = true;
                if (e.window.event == SDL_WINDOWEVENT_HIDDEN || e.window.event == SDL_WINDOWEVENT_MINIMIZED)
                    events.hidden = true;
                if (e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_RESTORED)
                    events.shown = true;
                break;
            case SDL_KEYDOWN:
                if (e.key.keysym.sym == SDLK_AC_BACK || e.key.keysym.sym == SDLK_ESCAPE) events.backPressed = true;
                break;
            case SDL_MOUSEWHEEL: events.wheel += e.wheel.preciseY; break;
            case SDL_MOUSEMOTION:
                if (primaryFinger_ < 0) pointer.position = glm::vec2(float(e.motion.x), float(e.motion.y)) * pointScale;
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT && primaryFinger_ < 0) {
                    mouseHeld_ = true;
                    press(glm::vec2(float(e.button.x), float(e.button.y)) * pointScale);
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && mouseHeld_) {
                    mouseHeld_ = false;
                    release(glm::vec2(float(e.button.x), float(e.button.y)) * pointScale);
                }
                break;
            case SDL_FINGERDOWN:
                if (primaryFinger_ < 0 && !mouseHeld_) {
                    primaryFinger_ = static_cast<long long>(e.tfinger.fingerId);
                    press(glm::vec2(e.tfinger.x, e.tfinger.y) * drawable);
                }
                break;
            case SDL_FINGERMOTION:
                if (static_cast<long long>(e.tfinger.fingerId) == primaryFinger_)
                    pointer.position = glm::vec2(e.tfinger.x, e.tfinger.y) * drawable;
                break;
            case SDL_FINGERUP:
                if (static_cast<long long>(e.tfinger.fingerId) == primaryFinger_) {
                    primaryFinger_ = -1;
                    release(glm::vec2(e.tfinger.x, e.tfinger.y) * drawable);
                }
                break;
            default: break;
        }
    }
    return events;
}

bool Window::Visible() const {
    if (!window_) return false;
    return (SdlLib().GetWindowFlags(AsSdl(window_)) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
}

bool Window::ContextLost() const { return false; }

void Window::WaitEvents(double seconds) {
    if (!window_) return;
    SdlLib().WaitEventTimeout(nullptr, int(seconds * 1000.0 + 0.5));
}

void Window::Swap() {
    if (window_) SdlLib().GL_SwapWindow(AsSdl(window_));
}

glm::ivec2 Window::DrawableSize() const {
    if (!window_) return glm::ivec2(0);
    int w = 0, h = 0;
    SdlLib().GL_GetDrawableSize(AsSdl(window_), &w, &h);
    return glm::ivec2(w, h);
}

float Window::DpiScale() const {
    if (!window_) return 1.0f;
    int winW = 0, winH = 0;
    SdlLib().GetWindowSize(AsSdl(window_), &winW, &winH);
    if (winW <= 0) return 1.0f;
    return float(DrawableSize().x) / float(winW);
}

glm::vec4 Window::SafeAreaInsets() const { return safeAreaPoints_ * DpiScale(); }

double Window::Seconds() const {
    if (!window_) return 0.0;
    return double(SdlLib().GetPerformanceCounter() - startCounter_) * counterPeriod_;
}

// Found from the environment as SDL would find it, so asking for it loads no library.
std::string Window::PrefPath(const std::string& org, const std::string& app) { return UserDataFolder(org, app); }

namespace {

// One row at a time from the back buffer into the file, so a screenshot never holds more than a row
// of pixels and does not raise the game's peak memory. libpng reports errors by longjmp: nothing in
// here may need a destructor.
bool WritePngRows(std::FILE* file, int width, int height, unsigned char* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // GL rows start at the bottom, PNG rows at the top.
    for (int y = 0; y < height; ++y) {
        glReadPixels(0, height - 1 - y, width, 1, GL_RGB, GL_UNSIGNED_BYTE, row);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool Window::SaveScreenshot(const std::string& pngPath) const {
    if (!window_) return false;
    const glm::ivec2 size = DrawableSize();
    if (size.x <= 0 || size.y <= 0) return false;
    // Opened as every file the program writes: a plain file only, never through a link, and never
    // waiting for a reader on a FIFO (which would hold the run in its open, deaf to a request to stop).
    int error = 0;
    std::FILE* file = OpenFileForWriting(pngPath, error);
    if (!file) {
        Log("[platform] cannot write screenshot {}: {}", pngPath, FileErrorText(error));
        return false;
    }
    std::vector<unsigned char> row(size_t(size.x) * 3);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const bool written = WritePngRows(file, size.x, size.y, row.data());
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(pngPath.c_str());
        Log("[platform] cannot write screenshot {}", pngPath);
        return false;
    }
    return true;
}

bool Window::ReadPixels(std::vector<unsigned char>& rgb) const {
    if (!window_) return false;
    const glm::ivec2 size = DrawableSize();
    if (size.x <= 0 || size.y <= 0) return false;
    rgb.resize(size_t(size.x) * size_t(size.y) * 3);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.x, size.y, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    // GL rows start at the bottom.
    const size_t stride = size_t(size.x) * 3;
    for (int y = 0; y < size.y / 2; ++y)
        std::swap_ranges(rgb.begin() + std::ptrdiff_t(size_t(y) * stride), rgb.begin() + std::ptrdiff_t(size_t(y + 1) * stride),
                         rgb.begin() + std::ptrdiff_t(size_t(size.y - 1 - y) * stride));
    return true;
}

}  // namespace engine
