// The browser back end of window.h: the page's canvas with a WebGL 2 context, touch, mouse and key
// events from the DOM, the page's visibility, and the clock of the page. The browser headers stay here.
//
// The canvas fills the page from its top-left corner (the shell page makes it so), so the events' client
// coordinates are canvas coordinates in CSS pixels; they are scaled to the drawable's pixels, which are
// the canvas's CSS size times devicePixelRatio.
#include "engine/platform/window.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <GLES3/gl3.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/core/log.h"

namespace engine {
namespace {

constexpr const char* kCanvas = "#canvas";

// What the DOM handlers saw since the last Poll, in order. There is one canvas, so one queue.
struct WebEvent {
    enum Kind { MouseDown, MouseUp, MouseMove, FingerDown, FingerMove, FingerUp, Hidden, Shown, Back, ContextBack } kind;
    long id = 0;
    glm::vec2 css{0.0f};
};

struct WebState {
    Window* window = nullptr;
    std::vector<WebEvent> queue;
    glm::ivec2 drawable{1, 1};
    glm::vec2 cssSize{1.0f, 1.0f};
    glm::vec4 safeCss{0.0f};  // the page's env(safe-area-inset-*): left, top, right, bottom, CSS pixels
    bool safeRead = false;
    bool hidden = false;
    bool contextLost = false;
};

WebState& State() {
    static WebState state;
    return state;
}

void Push(WebEvent::Kind kind, long id = 0, glm::vec2 css = glm::vec2(0.0f)) {
    State().queue.push_back({kind, id, css});
}

// The page's safe-area insets (a notch, a home bar), as CSS computes env(safe-area-inset-*) on a probe
// element; zero where the browser has none (viewport-fit=cover in the page makes them count).
EM_JS(void, ReadSafeArea, (float* out), {
    var probe = document.getElementById('brick-safe-area');
    if (!probe) {
        probe = document.createElement('div');
        probe.id = 'brick-safe-area';
        probe.style.cssText = 'position:fixed;visibility:hidden;pointer-events:none;' +
            'padding-left:env(safe-area-inset-left);padding-top:env(safe-area-inset-top);' +
            'padding-right:env(safe-area-inset-right);padding-bottom:env(safe-area-inset-bottom)';
        document.body.appendChild(probe);
    }
    var cs = getComputedStyle(probe);
    var sides = ['paddingLeft', 'paddingTop', 'paddingRight', 'paddingBottom'];
    for (var i = 0; i < 4; i++) HEAPF32[(out >> 2) + i] = parseFloat(cs[sides[i]]) || 0;
});

// The canvas's backing store follows its CSS size and the screen's pixel ratio.
void UpdateCanvasSize() {
    WebState& s = State();
    double w = 0, h = 0;
    emscripten_get_element_css_size(kCanvas, &w, &h);
    const double ratio = emscripten_get_device_pixel_ratio();
    if (w < 1 || h < 1) return;
    const glm::ivec2 pixels(int(std::lround(w * ratio)), int(std::lround(h * ratio)));
    // The insets change with the page's size (a phone turned), and reading them costs a style pass.
    if (glm::vec2(float(w), float(h)) != s.cssSize || !s.safeRead) {
        float safe[4] = {0, 0, 0, 0};
        ReadSafeArea(safe);
        s.safeCss = {safe[0], safe[1], safe[2], safe[3]};
        s.safeRead = true;
    }
    s.cssSize = glm::vec2(float(w), float(h));
    if (pixels != s.drawable) {
        s.drawable = pixels;
        emscripten_set_canvas_element_size(kCanvas, pixels.x, pixels.y);
    }
}

// Hiding saves at once (the page gets no more frames), then tells Poll.
void Hide() {
    WebState& s = State();
    if (s.hidden) return;
    s.hidden = true;
    Push(WebEvent::Hidden);
    if (s.window && s.window->onHidden) s.window->onHidden();
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void*) {
    const glm::vec2 at(float(e->clientX), float(e->clientY));
    switch (type) {
        case EMSCRIPTEN_EVENT_MOUSEDOWN:
            if (e->button == 0) Push(WebEvent::MouseDown, 0, at);
            return EM_TRUE;
        case EMSCRIPTEN_EVENT_MOUSEUP:
            if (e->button == 0) Push(WebEvent::MouseUp, 0, at);
            return EM_FALSE;
        default: Push(WebEvent::MouseMove, 0, at); return EM_FALSE;
    }
}

// Every changed touch is its own event; the primary-pointer rules are applied in Poll. Handled touches
// are not turned into mouse events by the browser (that would press twice).
EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void*) {
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged) continue;
        const glm::vec2 at(float(t.clientX), float(t.clientY));
        switch (type) {
            case EMSCRIPTEN_EVENT_TOUCHSTART: Push(WebEvent::FingerDown, t.identifier, at); break;
            case EMSCRIPTEN_EVENT_TOUCHMOVE: Push(WebEvent::FingerMove, t.identifier, at); break;
            default: Push(WebEvent::FingerUp, t.identifier, at); break;  // end and cancel
        }
    }
    return EM_TRUE;
}

EM_BOOL OnKey(int, const EmscriptenKeyboardEvent* e, void*) {
    if (std::string(e->key) == "Escape") {
        Push(WebEvent::Back);
        return EM_TRUE;
    }
    return EM_FALSE;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    if (e->hidden) {
        Hide();
    } else if (State().hidden) {
        State().hidden = false;
        Push(WebEvent::Shown);
    }
    return EM_FALSE;
}

EM_BOOL OnResize(int, const EmscriptenUiEvent*, void*) {
    UpdateCanvasSize();
    return EM_FALSE;
}

// A lost context is kept for its return (the default would give it up for good); the page shows why
// nothing moves meanwhile (web/shell.html).
EM_BOOL OnContextLost(int, const void*, void*) {
    State().contextLost = true;
    return EM_TRUE;
}

// The context comes back empty: the extensions emscripten had switched on are switched on again, then
// the game makes its GL objects again (Poll: contextRestored).
EM_JS(void, EnableExtensionsAgain, (), {
    var c = GL.currentContext;
    if (!c || !GL.initExtensions) return;
    c.initExtensionsDone = false;
    GL.initExtensions(c);
});

EM_BOOL OnContextRestored(int, const void*, void*) {
    State().contextLost = false;
    EnableExtensionsAgain();
    Push(WebEvent::ContextBack);
    return EM_TRUE;
}

EM_BOOL OnFrame(double, void* data) {
    auto* frame = static_cast<std::function<bool()>*>(data);
    if ((*frame)()) return EM_TRUE;
    delete frame;
    return EM_FALSE;
}

}  // namespace

// pagehide (leaving or reloading the page) and freeze (a phone stopping a page in the background) have
// no html5.h callback; the page's handlers call this.
extern "C" EMSCRIPTEN_KEEPALIVE void brick_page_hidden() { Hide(); }

EM_JS(void, ListenForPageHide, (), {
    window.addEventListener('pagehide', function() { Module['_brick_page_hidden'](); });
    document.addEventListener('freeze', function() { Module['_brick_page_hidden'](); });
});

Window::~Window() { Close(); }

bool Window::Open(const WindowConfig& config) {
    if (window_) return true;
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    attrs.alpha = EM_FALSE;
    attrs.depth = config.depthBuffer;
    attrs.stencil = config.depthBuffer;
    attrs.antialias = config.msaaSamples > 0;
    attrs.premultipliedAlpha = EM_FALSE;
    attrs.preserveDrawingBuffer = EM_FALSE;
    attrs.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(kCanvas, &attrs);
    if (context <= 0) {
        Log("[platform] no WebGL 2 context ({})", int(context));
        return false;
    }
    emscripten_webgl_make_context_current(context);
    WebState& s = State();
    s.window = this;
    s.queue.clear();
    s.contextLost = false;
    s.drawable = glm::ivec2(0);
    UpdateCanvasSize();
    // The page's clock counts milliseconds with a fraction; the window's counter keeps microseconds.
    counterPeriod_ = 1e-6;
    startCounter_ = static_cast<unsigned long long>(emscripten_get_now() * 1000.0);
    emscripten_set_mousedown_callback(kCanvas, nullptr, EM_TRUE, OnMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnMouse);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnMouse);
    emscripten_set_touchstart_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
    emscripten_set_touchmove_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
    emscripten_set_touchend_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
    emscripten_set_touchcancel_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, OnKey);
    emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, OnVisibility);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnResize);
    emscripten_set_webglcontextlost_callback(kCanvas, nullptr, EM_TRUE, OnContextLost);
    emscripten_set_webglcontextrestored_callback(kCanvas, nullptr, EM_TRUE, OnContextRestored);
    ListenForPageHide();
    window_ = this;  // there is no window object; the pointer only marks the window open
    context_ = reinterpret_cast<void*>(static_cast<intptr_t>(context));
    primaryFinger_ = -1;
    mouseHeld_ = false;
    return true;
}

void Window::Close() {
    if (!window_) return;
    emscripten_webgl_destroy_context(static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(reinterpret_cast<intptr_t>(context_)));
    State().window = nullptr;
    window_ = nullptr;
    context_ = nullptr;
}

PlatformEvents Window::Poll(PointerState& pointer) {
    PlatformEvents events;
    pointer.down = false;
    pointer.up = false;
    if (!window_) return events;
    WebState& s = State();
    UpdateCanvasSize();
    const glm::vec2 scale = glm::vec2(s.drawable) / glm::max(s.cssSize, glm::vec2(1.0f));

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
    // The same primary-pointer rules as the desktop: the left button, or the first finger down; a
    // second finger, or the mouse while a finger is down, is ignored.
    for (const WebEvent& e : s.queue) {
        const glm::vec2 p = e.css * scale;
        switch (e.kind) {
            case WebEvent::MouseMove:
                if (primaryFinger_ < 0) pointer.position = p;
                break;
            case WebEvent::MouseDown:
                if (primaryFinger_ < 0 && !mouseHeld_) {
                    mouseHeld_ = true;
                    press(p);
                }
                break;
            case WebEvent::MouseUp:
                if (mouseHeld_) {
                    mouseHeld_ = false;
                    release(p);
                }
                break;
            case WebEvent::FingerDown:
                if (primaryFinger_ < 0 && !mouseHeld_) {
                    primaryFinger_ = e.id;
                    press(p);
                }
                break;
            case WebEvent::FingerMove:
                if (e.id == primaryFinger_) pointer.position = p;
                break;
            case WebEvent::FingerUp:
                if (e.id == primaryFinger_) {
                    primaryFinger_ = -1;
                    release(p);
                }
                break;
            case WebEvent::Hidden:
                events.enteredBackground = true;
                events.focusLost = true;
                break;
            case WebEvent::Shown:
                events.enteredForeground = true;
                events.focusGained = true;
                break;
            case WebEvent::Back: events.backPressed = true; break;
            case WebEvent::ContextBack: events.contextRestored = true; break;
        }
    }
    s.queue.clear();
    return events;
}

void Window::Swap() {}  // the browser shows the frame when the animation frame callback returns

// A hidden page gets no animation frames at all; this is for the loop's own checks.
bool Window::Visible() const { return window_ && !State().hidden; }

bool Window::ContextLost() const { return window_ && State().contextLost; }

// The browser calls the frame when there is one to draw: there is nothing to wait for here.
void Window::WaitEvents(double) {}

glm::vec4 Window::SafeAreaInsets() const {
    return State().safeCss * float(emscripten_get_device_pixel_ratio());
}

glm::ivec2 Window::DrawableSize() const { return window_ ? State().drawable : glm::ivec2(0); }

float Window::DpiScale() const { return float(emscripten_get_device_pixel_ratio()); }

double Window::Seconds() const {
    if (!window_) return 0.0;
    return (emscripten_get_now() * 1000.0 - double(startCounter_)) * counterPeriod_;
}

// The page's data folder, mounted on IndexedDB before the game starts (web/pre.js).
std::string Window::PrefPath(const std::string&, const std::string&) { return "/BrickCrew/"; }

bool Window::SaveScreenshot(const std::string& pngPath) const {
    Log("[platform] no screenshots in the browser ({}); the browser takes its own", pngPath);
    return false;
}

void Window::RunAnimationFrames(std::function<bool()> frame) {
    emscripten_request_animation_frame_loop(OnFrame, new std::function<bool()>(std::move(frame)));
}

}  // namespace engine
