#include "app/windowed.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <time.h>
#include <unistd.h>
#endif

#include <fmt/core.h>

#include "app/settings.h"
#include "content/game_world.h"
#include "engine/audio/audio.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/platform/window.h"
#include "engine/render/renderer.h"
#include "engine/render/scene_view.h"
#include "engine/sdk/sdk.h"
#include "engine/ui/ui.h"
#include "game/input/autoplayer.h"

namespace app {

namespace {

std::string FontPath(const std::string& assetDir) {
#ifdef BRICK_FONT_PATH
    if (engine::FileExists(BRICK_FONT_PATH)) return BRICK_FONT_PATH;
#endif
    return assetDir + "/fonts/Comfortaa-Bold.ttf";
}

// The settings screen: a modal card over the game with a sound switch and a volume in a few steps.
// Drawn by the app in the renderer's canvas pixels (origin top-left); it takes the pointer while open.
class SettingsPanel {
public:
    bool open = false;

    // Returns true when the settings changed.
    bool Pointer(const engine::PointerState& p, const engine::Renderer& r, Settings& s) {
        const glm::vec2 at = r.ScreenToCanvas(p.position);
        if (p.down) pressed_ = HitTest(at, r);
        if (!p.up) return false;
        const Control hit = HitTest(at, r);
        const Control was = pressed_;
        pressed_ = Control::None;
        if (hit != was) return false;
        switch (hit) {
            case Control::Sound: s.soundOn = !s.soundOn; return true;
            case Control::Minus: s.volumeStep = std::max(0, s.volumeStep - 1); return true;
            case Control::Plus: s.volumeStep = std::min(Settings::kVolumeSteps, s.volumeStep + 1); return true;
            case Control::Close:
            case Control::Outside: open = false; return false;
            case Control::None: return false;
        }
        return false;
    }

    void Draw(engine::Renderer& r, const Settings& s) const {
        using engine::RectStyle;
        using engine::TextStyle;
        const glm::vec2 canvas = r.CanvasSize();
        RectStyle dim;
        dim.fill = {0.05f, 0.06f, 0.12f, 0.55f};
        dim.radius = 0;
        dim.shadowColor.w = 0;
        r.DrawRoundedRect({{0, 0}, canvas}, dim);
        const engine::ScreenRect card = Card(r);
        RectStyle cs;
        cs.fill = {1.0f, 0.98f, 0.94f, 1.0f};
        cs.radius = 44;
        cs.borderWidth = 6;
        cs.borderColor = {0.98f, 0.73f, 0.2f, 1.0f};
        cs.shadowOffset = {0, 14};
        cs.shadowBlur = 14;
        cs.shadowColor = {0, 0, 0, 0.35f};
        r.DrawRoundedRect(card, cs);
        TextStyle title;
        title.size = 60;
        title.color = {1, 1, 1, 1};
        title.outlineColor = {0.55f, 0.32f, 0.05f, 1};
        title.outlineWidth = 6;
        title.anchor = {0.5f, 0.5f};
        r.DrawText("SETTINGS", card.min + glm::vec2(card.size.x * 0.5f, 70), title);
        TextStyle label;
        label.size = 42;
        label.color = {0.22f, 0.2f, 0.28f, 1};
        label.anchor = {0.0f, 0.5f};
        r.DrawText("Sound", card.min + glm::vec2(50, 185), label);
        r.DrawText("Volume", card.min + glm::vec2(50, 300), label);
        // Sound switch: a pill with a knob, green when on.
        const engine::ScreenRect sw = Rect(Control::Sound, r);
        RectStyle pill;
        pill.fill = s.soundOn ? glm::vec4(0.3f, 0.78f, 0.36f, 1) : glm::vec4(0.7f, 0.71f, 0.74f, 1);
        pill.radius = sw.size.y * 0.5f;
        pill.gloss = 0.6f;
        pill.shadowOffset = {0, 4};
        r.DrawRoundedRect(sw, pill);
        RectStyle knob;
        knob.fill = {1, 1, 1, 1};
        knob.radius = sw.size.y * 0.5f - 6;
        knob.shadowOffset = {0, 3};
        const float kx = s.soundOn ? sw.min.x + sw.size.x - sw.size.y + 6 : sw.min.x + 6;
        r.DrawRoundedRect({{kx, sw.min.y + 6}, {sw.size.y - 12, sw.size.y - 12}}, knob);
        TextStyle onOff;
        onOff.size = 28;
        onOff.color = {1, 1, 1, 1};
        onOff.outlineWidth = 3;
        onOff.outlineColor = {0, 0, 0, 0.35f};
        onOff.anchor = {0.5f, 0.5f};
        const float tx = s.soundOn ? sw.min.x + (sw.size.x - sw.size.y) * 0.5f + 4 : sw.min.x + sw.size.y + (sw.size.x - sw.size.y) * 0.5f - 4;
        r.DrawText(s.soundOn ? "ON" : "OFF", {tx, sw.min.y + sw.size.y * 0.5f}, onOff);
        // Volume: minus, the steps, plus.
        const glm::vec4 live = s.soundOn ? glm::vec4(0.98f, 0.62f, 0.12f, 1) : glm::vec4(0.72f, 0.72f, 0.75f, 1);
        for (Control c : {Control::Minus, Control::Plus}) {
            const engine::ScreenRect b = Rect(c, r);
            RectStyle bs;
            bs.fill = live;
            bs.radius = b.size.y * 0.5f;
            bs.gloss = 0.7f;
            bs.shadowOffset = {0, 5};
            bs.shadowColor = glm::vec4(glm::vec3(live) * 0.5f, 0.9f);
            bs.shadowBlur = 2;
            r.DrawRoundedRect(b, bs);
            TextStyle sign = title;
            sign.size = 54;
            sign.outlineWidth = 4;
            sign.outlineColor = glm::vec4(glm::vec3(live) * 0.5f, 1);
            r.DrawText(c == Control::Minus ? "-" : "+", b.min + b.size * 0.5f, sign);
        }
        const engine::ScreenRect minus = Rect(Control::Minus, r), plus = Rect(Control::Plus, r);
        const float x0 = minus.min.x + minus.size.x + 14, x1 = plus.min.x - 14;
        const float w = (x1 - x0 - float(Settings::kVolumeSteps - 1) * 8) / float(Settings::kVolumeSteps);
        for (int i = 0; i < Settings::kVolumeSteps; ++i) {
            const float h = 22.0f + 7.0f * float(i);
            RectStyle bar;
            bar.fill = i < s.volumeStep ? live : glm::vec4(0.86f, 0.85f, 0.83f, 1);
            bar.radius = 7;
            bar.shadowColor.w = 0;
            r.DrawRoundedRect({{x0 + float(i) * (w + 8), minus.min.y + minus.size.y * 0.5f + 28 - h}, {w, h}}, bar);
        }
        // Close.
        const engine::ScreenRect ok = Rect(Control::Close, r);
        RectStyle os;
        os.fill = {0.2f, 0.56f, 0.95f, 1};
        os.radius = 36;
        os.borderWidth = 5;
        os.borderColor = {1, 1, 1, 1};
        os.gloss = 0.75f;
        os.shadowOffset = {0, 8};
        os.shadowColor = {0.1f, 0.28f, 0.5f, 0.95f};
        os.shadowBlur = 2;
        r.DrawRoundedRect(ok, os);
        TextStyle okText = title;
        okText.size = 46;
        okText.outlineColor = {0.1f, 0.28f, 0.5f, 1};
        okText.outlineWidth = 5;
        r.DrawText("OK", ok.min + ok.size * 0.5f, okText);
    }

private:
    enum class Control { None, Outside, Sound, Minus, Plus, Close };

    static engine::ScreenRect Card(const engine::Renderer& r) {
        const glm::vec2 size(580, 520), c = r.CanvasSize() * 0.5f;
        return {c - size * 0.5f, size};
    }
    static engine::ScreenRect Rect(Control c, const engine::Renderer& r) {
        const engine::ScreenRect card = Card(r);
        switch (c) {
            case Control::Sound: return {card.min + glm::vec2(card.size.x - 230, 150), {180, 70}};
            case Control::Minus: return {card.min + glm::vec2(240, 265), {70, 70}};
            case Control::Plus: return {card.min + glm::vec2(card.size.x - 120, 265), {70, 70}};
            case Control::Close: return {card.min + glm::vec2(card.size.x * 0.5f - 120, 390), {240, 90}};
            default: return card;
        }
    }
    static bool Inside(const engine::ScreenRect& rc, glm::vec2 p) {
        return p.x >= rc.min.x && p.y >= rc.min.y && p.x <= rc.min.x + rc.size.x && p.y <= rc.min.y + rc.size.y;
    }
    Control HitTest(glm::vec2 p, const engine::Renderer& r) const {
        for (Control c : {Control::Sound, Control::Minus, Control::Plus, Control::Close})
            if (Inside(Rect(c, r), p)) return c;
        return Inside(Card(r), p) ? Control::None : Control::Outside;
    }
    Control pressed_ = Control::None;
};

// The interface button under a window point, if any (the topmost hit or one of its ancestors).
engine::Button* ButtonAt(content::GameWorld& world, glm::vec2 pixels, glm::vec2 viewport) {
    engine::GameObject* canvasObject = world.Ui().canvas.Get();
    auto* canvas = canvasObject ? canvasObject->GetComponent<engine::Canvas>() : nullptr;
    if (!canvas) return nullptr;
    const glm::vec2 at = engine::PointerToCanvas(pixels, viewport, canvas->size);
    for (engine::GameObject* hit : engine::RaycastUi(world.Scene(), at))
        for (engine::GameObject* o = hit; o; o = o->Parent())
            if (auto* b = o->GetComponent<engine::Button>()) return b;
    return nullptr;
}

// Milliseconds from the kernel's start of this process to now, for the start-up figure: the window
// clock only starts at Open, and loading the program and its libraries comes before that. -1 where
// the process start is unknown. The kernel keeps the start in clock ticks (10 ms here), so this is
// coarse; the phases after Open come from the window clock.
double ProcessAgeMs() {
#ifdef __linux__
    std::FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f) return -1;
    char buf[1024] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    // Field 22 (starttime) counts from the closing bracket of the command name, which may hold spaces.
    const std::string stat(buf, n);
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    const char* p = stat.c_str() + close + 1;
    unsigned long long start = 0;
    if (std::sscanf(p, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu", &start) != 1)
        return -1;
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (double(now.tv_sec) + double(now.tv_nsec) * 1e-9 - double(start) / ticks) * 1000.0;
#else
    return -1;
#endif
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int RunWindowed(const Options& o) {
    const bool screenshot = !o.screenshotPath.empty();
    // 1. Window and renderer; without them the caller runs headless.
    const double beforeOpenMs = screenshot ? ProcessAgeMs() : -1;
    content::WorldOptions wo = WorldOptionsFrom(o);
    engine::RendererConfig rc;
    rc.fontPath = FontPath(wo.assetDir);
    // For measuring the look against the speed: BRICK_SCENE_SCALE=1 draws the scene at full size.
    if (const char* scale = std::getenv("BRICK_SCENE_SCALE")) rc.sceneScale = float(std::atof(scale));
    engine::Window window;
    engine::WindowConfig wc;
    wc.vsync = !screenshot;
    // The reduced scene has its own depth buffer; the window only takes the stretched picture and the
    // interface.
    wc.depthBuffer = rc.EffectiveSceneScale() >= 1.0f;
    if (!window.Open(wc)) return kNoWindow;
    // Start-up phases, reported with the screenshot: up to here from the process start (coarse),
    // from here on the window clock, which starts at the end of Open.
    const double openMs = screenshot ? ProcessAgeMs() : -1;
    engine::Renderer renderer;
    if (!renderer.Init(rc)) return kNoWindow;
    const double rendererMs = window.Seconds() * 1000.0;
    // 2. Sound, with the player's settings; the silent device when there is no output. The mixer opens
    //    after the first frame is shown: probing the outputs can take 100 ms.
    auto audio = std::make_unique<engine::DeferredAudioDevice>(&engine::AudioDevice::CreateMixer);
    double audioOpenMs = 0;
    wo.audio = audio.get();
    Settings settings = LoadSettings(wo.dataDir);
    ApplySettings(settings, *audio);
    // 3. The game and its view.
    const double audioMs = window.Seconds() * 1000.0;
    content::GameWorld world(wo);
    const double worldMs = window.Seconds() * 1000.0;
    engine::SceneView view(renderer);
    view.Attach(world.Scene());
    double firstSwapMs = -1;
    SettingsPanel panel;
    engine::PublisherSdk::Get().onShowSettings = [&panel] { panel.open = true; };

    std::unique_ptr<brick::AutoPlayer> player;
    if (o.autoplay) {
        const content::UiHandles& ui = world.Ui();
        brick::AutoPlayerOptions po;
        po.tapsPerSecond = float(o.tapsPerSecond);
        po.seed = o.seed;
        player = std::make_unique<brick::AutoPlayer>(
            world.Scene(), brick::AutoPlayerButtons{ui.hireButton, ui.mergeButton, ui.incomeButton, ui.sellButton}, po);
    }

    engine::PointerState pointer;
    engine::Ref<engine::Button> pressed;
    bool paused = false;
    const float fixedDt = 1.0f / 60.0f;
    const uint64_t shotFrames = screenshot ? uint64_t(std::llround(std::max(o.seconds, 0.0) / double(fixedDt))) : 0;
    uint64_t frame = 0;
    double last = window.Seconds();
    // Where a frame goes: game step, recording and submitting the draws, and the Swap (a software
    // rasteriser does most of its pixel work there).
    std::vector<double> frameMs, gameMs, submitMs, swapMs;
    int maxDrawCalls = 0, shadowRedraws = 0, pictureRedraws = 0;
    int rcode = 0;
    for (;;) {
        // 4. Events: leaving saves, focus pauses.
        const engine::PlatformEvents ev = window.Poll(pointer);
        if (ev.quit) {
            world.Leave();
            break;
        }
        if (ev.enteredBackground) world.Leave();
        if (ev.focusLost && !screenshot) paused = true;
        if (ev.focusGained) paused = false;
        if (ev.backPressed) {
            if (panel.open) {
                panel.open = false;
            } else {
                world.Leave();
                break;
            }
        }
        const glm::ivec2 drawable = window.DrawableSize();
        const double now = window.Seconds();
        const double wall = now - last;
        const float dt = screenshot ? fixedDt : float(std::clamp(wall, 0.0, 1.0 / 3.0));
        last = now;
        // Frame times for the report, once the restored bricks have settled into their batch.
        if (screenshot && world.Scene().Time() > std::min(3.5, o.seconds * 0.5)) frameMs.push_back(wall * 1000.0);
        if (paused) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        // 5. Pointer: to the settings card while it is open, else to the game and its buttons.
        engine::Input& input = world.Input();
        input.SetViewport(glm::vec2(drawable));
        if (panel.open) {
            if (panel.Pointer(pointer, renderer, settings)) {
                ApplySettings(settings, *audio);
                SaveSettings(wo.dataDir, settings);
            }
            input.SetPointer(false, pointer.position);
            pressed = nullptr;
        } else {
            // A press and release inside one poll still reaches the game as a tap.
            input.SetPointer(pointer.held || pointer.down, pointer.position);
            if (pointer.down) {
                engine::Button* b = ButtonAt(world, pointer.position, glm::vec2(drawable));
                pressed = b;
                if (b) b->pressTime = float(world.Scene().Time());
            }
            if (pointer.up) {
                engine::Button* b = ButtonAt(world, pointer.position, glm::vec2(drawable));
                if (b && b == pressed.Get()) b->Click();
                pressed = nullptr;
            }
        }
        // Autoplay (screenshots of later moments): the headless player owns the pointer then.
        if (player) player->Step(dt);
        // 6. The frame, then its picture.
        const double t0 = window.Seconds();
        world.Frame(dt);
        ++frame;
        const double t1 = window.Seconds();
        view.Draw(drawable, [&](engine::Renderer& r) {
            if (panel.open) panel.Draw(r, settings);
        });
        const double t2 = window.Seconds();
        const bool timed = screenshot && world.Scene().Time() > std::min(3.5, o.seconds * 0.5);
        if (timed) {
            gameMs.push_back((t1 - t0) * 1000.0);
            submitMs.push_back((t2 - t1) * 1000.0);
        }
        maxDrawCalls = std::max(maxDrawCalls, renderer.Stats().drawCalls);
        if (screenshot && renderer.Stats().staticShadowRedrawn) ++shadowRedraws;
        if (screenshot && renderer.Stats().staticPictureRedrawn) ++pictureRedraws;
        if (screenshot && frame >= shotFrames) {
            if (!window.SaveScreenshot(o.screenshotPath)) {
                engine::Log("could not write the screenshot {}", o.screenshotPath);
                rcode = 1;
            }
            window.Swap();
            if (firstSwapMs < 0) firstSwapMs = window.Seconds() * 1000.0;
            break;
        }
        const double t3 = window.Seconds();
        window.Swap();
        if (timed) swapMs.push_back((window.Seconds() - t3) * 1000.0);
        if (firstSwapMs < 0) firstSwapMs = window.Seconds() * 1000.0;
        if (!audio->IsOpen()) {
            audio->Open();
            audioOpenMs = window.Seconds() * 1000.0 - firstSwapMs;
        }
    }
    if (screenshot) {
        const auto& vs = view.Stats();
        fmt::print("{{\"screenshot\":\"{}\",\"frames\":{},\"medianMs\":{:.2f},\"worstMs\":{:.2f},\"drawCalls\":{},"
                   "\"maxDrawCalls\":{},\"triangles\":{},\"bricksBatched\":{},\"meshesDrawn\":{},\"shadowRedraws\":{},\"pictureRedraws\":{},"
                   "\"gameMs\":{:.2f},\"submitMs\":{:.2f},\"swapMs\":{:.2f},\"sceneScale\":{:.2f},"
                   "\"firstFrameMs\":{:.1f},\"startup\":{{\"toMainMs\":{:.0f},\"windowMs\":{:.0f},"
                   "\"rendererMs\":{:.1f},\"audioMs\":{:.1f},\"worldMs\":{:.1f},\"firstDrawMs\":{:.1f},"
                   "\"audioOpenMs\":{:.1f}}}}}\n",
                   o.screenshotPath, frame, Median(frameMs),
                   frameMs.empty() ? 0.0 : *std::max_element(frameMs.begin(), frameMs.end()),
                   renderer.Stats().drawCalls, maxDrawCalls, renderer.Stats().triangles, vs.bricksBatched,
                   vs.meshesDrawn, shadowRedraws, pictureRedraws, Median(gameMs), Median(submitMs), Median(swapMs),
                   double(renderer.Stats().sceneSize.x) / double(std::max(window.DrawableSize().x, 1)), std::max(openMs, 0.0) + firstSwapMs, beforeOpenMs, openMs - beforeOpenMs,
                   rendererMs, audioMs - rendererMs, worldMs - audioMs, firstSwapMs - worldMs, audioOpenMs);
        std::fflush(stdout);
    }
    engine::PublisherSdk::Get().onShowSettings = nullptr;
    view.Detach();
    return rcode;
}

}  // namespace app
