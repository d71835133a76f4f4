#include "app/windowed.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#endif

#include <fmt/core.h>

#include "app/game_loop.h"
#include "app/run.h"
#include "content/world/game_world.h"
#include "engine/audio/audio.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/platform/frame_pacer.h"
#include "engine/platform/stop_signals.h"
#include "engine/platform/wall_clock.h"
#include "engine/platform/window.h"
#include "engine/render/renderer.h"
#include "engine/sdk/sdk.h"
#include "engine/ui/ui.h"
#include "game/autoplay/autoplayer.h"
#include "game/view/scene_view.h"

namespace app {

std::string FontPath(const std::string& assetDir) {
#ifdef BRICK_FONT_PATH
    if (engine::FileExists(BRICK_FONT_PATH)) return BRICK_FONT_PATH;
#endif
    return assetDir + "/fonts/Comfortaa-Bold.ttf";
}

namespace {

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

// The system's calendar clock moved by a fixed amount (--away in the window).
class ShiftedClock final : public engine::WallClock {
public:
    ShiftedClock(const engine::WallClock& base, double shift) : base_(base), shift_(shift) {}
    double Now() const override { return base_.Now() + shift_; }

private:
    const engine::WallClock& base_;
    double shift_;
};

// Makes something beside the caller, on a thread of its own where there are threads, at once where there
// are none. It is only handed over whole (Get joins), so the frame loop still runs on one thread.
template <class T>
class MadeAlongside {
public:
    template <class Make>
    explicit MadeAlongside(Make make) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
        made_ = make();
#else
        pending_ = std::async(std::launch::async, std::move(make));
#endif
    }
    T Get() {
        if (pending_.valid()) made_ = pending_.get();
        return std::move(made_);
    }

private:
    std::future<T> pending_;  // joined by its destructor if never taken
    T made_{};
};

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The value that 99 % of the samples do not exceed.
double P99(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
}

// Seconds of CPU the whole process has used, every thread (a software rasteriser's too).
double ProcessCpuSeconds() {
#ifdef __linux__
    rusage u{};
    if (getrusage(RUSAGE_SELF, &u) != 0) return 0;
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
#else
    return 0;
#endif
}

}  // namespace

int RunWindowed(const Options& o) {
    const bool screenshot = !o.screenshotPath.empty();
    const double beforeOpenMs = screenshot ? ProcessAgeMs() : -1;
    content::WorldOptions wo = WorldOptionsFrom(o);
    // 1. Sound; the silent device when there is no output. The mixer opens after the first frame is
    //    shown: probing the outputs can take 100 ms.
    auto audio = std::make_unique<engine::DeferredAudioDevice>(&engine::AudioDevice::CreateMixer);
    double audioOpenMs = 0;
    wo.audio = audio.get();
    // 2. The calendar clock is the system's; a screenshot run is a fixed-step run and keeps a clock that
    //    follows its game time, like the headless one. --away shifts either to the last leave plus that
    //    many seconds.
    std::unique_ptr<engine::WallClock> systemClock = engine::CreateSystemWallClock();
    const double lastLeave = LastLeave(wo.dataDir, systemClock->Now());
    engine::ManualWallClock shotClock(lastLeave + o.away);
    ShiftedClock shiftedClock(*systemClock, o.away != 0 ? lastLeave + o.away - systemClock->Now() : 0.0);
    wo.clock = screenshot ? static_cast<engine::WallClock*>(&shotClock) : &shiftedClock;
    wo.showAwayCard = true;
    // 3. The game builds, and the interface font is baked, while the window and GL come up here (they
    //    belong to this thread). Without a window the caller runs headless.
    MadeAlongside<std::unique_ptr<content::GameWorld>> building(
        [wo] { return std::make_unique<content::GameWorld>(wo); });
    engine::RendererConfig rc;
    rc.fontPath = FontPath(wo.assetDir);
    MadeAlongside<std::shared_ptr<const engine::Font>> baking([path = rc.fontPath] {
        auto font = std::make_shared<engine::Font>();
        font->Load(path);
        return std::shared_ptr<const engine::Font>(std::move(font));
    });
    // The sound libraries load alongside too, so that opening the mixer after the first frame does not
    // hold up the second.
    MadeAlongside<bool> soundLibraries([] { return engine::AudioDevice::PrepareMixer(); });
    // For measuring the look against the speed: BRICK_SCENE_SCALE=1 draws the scene at full size.
    if (const char* scale = std::getenv("BRICK_SCENE_SCALE")) rc.sceneScale = float(std::atof(scale));
    // And BRICK_ANTIALIAS=0 leaves the scene's edges as the rasteriser draws them.
    if (const char* aa = std::getenv("BRICK_ANTIALIAS")) rc.antiAlias = std::atoi(aa) != 0;
    // BRICK_AA_STRIPS=1 draws the multisampled picture whole (more memory, one pass per redraw).
    if (const char* strips = std::getenv("BRICK_AA_STRIPS")) rc.multisampleStrips = std::max(std::atoi(strips), 1);
    // BRICK_SPREAD_REDRAW=0 redraws the kept picture whole in the frame that settles bricks;
    // BRICK_SPREAD_PIECES=N spreads it over N frames (at least one per multisampled strip).
    if (const char* spread = std::getenv("BRICK_SPREAD_REDRAW")) rc.spreadPictureRedraw = std::atoi(spread) != 0;
    if (const char* pieces = std::getenv("BRICK_SPREAD_PIECES")) rc.spreadPieces = std::max(std::atoi(pieces), 1);
    engine::Window window;
    engine::WindowConfig wc;
    wc.vsync = !screenshot;
    wc.width = o.windowWidth;
    wc.height = o.windowHeight;
    wc.safeAreaInsets = {o.safeArea[3], o.safeArea[0], o.safeArea[1], o.safeArea[2]};
    // The reduced scene has its own depth buffer; the window only takes the stretched picture and the
    // interface.
    wc.depthBuffer = rc.EffectiveSceneScale() >= 1.0f;
    if (!window.Open(wc)) return window.Error() == engine::WindowError::NoDisplay ? kNoDisplay : kNoWindow;
    // Start-up phases, reported with the screenshot: up to here from the process start (coarse),
    // from here on the window clock, which starts at the end of Open.
    const double openMs = screenshot ? ProcessAgeMs() : -1;
    engine::Renderer renderer;
    rc.font = baking.Get();
    if (!renderer.Init(rc)) return kNoWindow;
    const double rendererMs = window.Seconds() * 1000.0;
    // 4. The game (what is left of its building: the wait), and its view; the loop applies the player's
    //    sound settings.
    const std::unique_ptr<content::GameWorld> built = building.Get();
    content::GameWorld& world = *built;
    // The audio device is made before the window now (audioMs 0), and worldMs is the wait for the world.
    const double audioMs = rendererMs;
    const double worldMs = window.Seconds() * 1000.0;
    brick::SceneView view(renderer);
    view.Attach(world.Scene());
    double firstSwapMs = -1;
    LoopConfig lc;
    lc.view = &view;
    lc.renderer = &renderer;
    lc.audio = audio.get();
    lc.dataDir = wo.dataDir;
    lc.pauseWhenUnfocused = !screenshot;
    lc.clock = [&window] { return window.Seconds(); };
    GameLoop loop(world, o, std::move(lc));

    engine::PointerState pointer;
    const float fixedDt = 1.0f / 60.0f;
    // 4. Pacing: at most 60 frames a second where the display does not pace the loop (a screenshot
    //    run steps as fast as it can). BRICK_FPS_CAP sets another cap for measuring, 0 none.
    double cap = 60.0;
    if (const char* c = std::getenv("BRICK_FPS_CAP")) cap = std::max(0.0, std::atof(c));
    engine::FramePacer pacer(screenshot ? 0.0 : cap);
    // A real-time run with --seconds ends after that much time and reports its frames: real time,
    // whether the game plays, stands still out of focus or is out of sight.
    const double runSeconds = !screenshot && o.seconds > 0 ? o.seconds : -1.0;
    const double runStart = window.Seconds(), cpuStart = ProcessCpuSeconds();
    const auto runOver = [&] { return runSeconds > 0.0 && window.Seconds() - runStart >= runSeconds; };
    std::vector<double> shownMs;  // real time between shown frames, after the first second
    double lastShown = -1.0;
    bool outOfSight = false;
    const uint64_t shotFrames = screenshot ? uint64_t(std::llround(std::max(o.seconds, 0.0) / double(fixedDt))) : 0;
    double last = window.Seconds();
    // Where a frame goes: game step, recording and submitting the draws, and the Swap (a software
    // rasteriser does most of its pixel work there).
    std::vector<double> frameMs, gameMs, submitMs, swapMs;
    int maxDrawCalls = 0, shadowRedraws = 0, pictureRedraws = 0, timedFrames = 0, straightFrames = 0;
    int rcode = 0;
    for (;;) {
        // 5. Events and the clock; the step does the rest. Going out of sight saves, as a phone's
        //    background does, and then the game stands still, drawing nothing.
        FrameInput in;
        in.events = window.Poll(pointer);
        // The system asking the program to stop (a closed terminal, the session ending) is a quit.
        if (engine::StopRequested() != 0) in.events.quit = true;
        in.pointer = &pointer;
        in.drawable = window.DrawableSize();
        in.safeArea = window.SafeAreaInsets();
        in.visible = screenshot || window.Visible();
        if (!in.visible && !outOfSight) in.events.enteredBackground = true;
        outOfSight = !in.visible;
        const double now = window.Seconds();
        const double wall = now - last;
        in.dt = screenshot ? fixedDt : float(std::clamp(wall, 0.0, 1.0 / 3.0));
        last = now;
        // Frame times for the report, once the restored bricks have settled into their batch.
        if (screenshot && world.Scene().Time() > std::min(3.5, o.seconds * 0.5)) frameMs.push_back(wall * 1000.0);
        const FrameResult fr = loop.Step(in);
        if (fr.quit) {
            // A screenshot run is a scripted one, like a headless run: one stopped before its picture
            // says so in its exit code.
            if (screenshot && engine::StopRequested() != 0) rcode = StoppedExitCode();
            break;
        }
        if (screenshot && fr.ran) shotClock.Advance(double(in.dt));
        if (!fr.ran) {
            // Paused or out of sight: asleep until something happens (a tenth of a second at most).
            window.WaitEvents(0.1);
            last = window.Seconds();
            lastShown = -1.0;
            if (runOver()) {
                loop.Leave();
                break;
            }
            continue;
        }
        const bool timed = screenshot && world.Scene().Time() > std::min(3.5, o.seconds * 0.5);
        if (timed) {
            gameMs.push_back(fr.gameMs);
            submitMs.push_back(fr.drawMs);
        }
        maxDrawCalls = std::max(maxDrawCalls, renderer.Stats().drawCalls);
        if (screenshot && renderer.Stats().staticShadowRedrawn) ++shadowRedraws;
        if (screenshot && renderer.Stats().staticPictureRedrawn) ++pictureRedraws;
        // Timed frames that could not start from the kept picture (the camera easing frame after frame,
        // say): all that stands still was drawn again in them.
        timedFrames += timed;
        if (timed && !renderer.Stats().pictureKept) ++straightFrames;
        if (screenshot && loop.Frames() >= shotFrames) {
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
        // 6. The frame is shown: wait for the next one's slot.
        if (const double wait = pacer.Delay(window.Seconds()); wait > 0.0)
            std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        const double shown = window.Seconds();
        if (lastShown >= 0.0 && shown - runStart > 1.0) shownMs.push_back((shown - lastShown) * 1000.0);
        lastShown = shown;
        if (runOver()) {
            loop.Leave();
            break;
        }
    }
    if (runSeconds > 0.0) {
        // The real-time run's figures: frames shown, real seconds, the time between shown frames,
        // and the CPU the whole process used per second.
        const double seconds = window.Seconds() - runStart, cpu = ProcessCpuSeconds() - cpuStart;
        fmt::print("{{\"frames\":{},\"time\":{:.3f},\"fps\":{:.2f},\"medianMs\":{:.2f},\"p99Ms\":{:.2f},"
                   "\"worstMs\":{:.2f},\"cpuSeconds\":{:.3f},\"cpuPerSecond\":{:.3f},\"fpsCap\":{:.0f},"
                   "\"sceneScale\":{:.2f}}}\n",
                   loop.Frames(), seconds, double(loop.Frames()) / std::max(seconds, 1e-9), Median(shownMs), P99(shownMs),
                   shownMs.empty() ? 0.0 : *std::max_element(shownMs.begin(), shownMs.end()), cpu,
                   cpu / std::max(seconds, 1e-9), cap,
                   double(renderer.Stats().sceneSize.x) / double(std::max(window.DrawableSize().x, 1)));
        std::fflush(stdout);
    }
    if (screenshot) {
        const auto& vs = view.Stats();
        fmt::print("{{\"screenshot\":\"{}\",\"frames\":{},\"medianMs\":{:.2f},\"p99Ms\":{:.2f},\"worstMs\":{:.2f},\"drawCalls\":{},"
                   "\"maxDrawCalls\":{},\"triangles\":{},\"bricksBatched\":{},\"meshesDrawn\":{},\"shadowRedraws\":{},\"pictureRedraws\":{},"
                   "\"straightFrames\":{},\"timedFrames\":{},"
                   "\"gameMs\":{:.2f},\"submitMs\":{:.2f},\"swapMs\":{:.2f},\"sceneScale\":{:.2f},"
                   "\"firstFrameMs\":{:.1f},\"startup\":{{\"toMainMs\":{:.0f},\"windowMs\":{:.0f},"
                   "\"rendererMs\":{:.1f},\"audioMs\":{:.1f},\"worldMs\":{:.1f},\"firstDrawMs\":{:.1f},"
                   "\"audioOpenMs\":{:.1f}}}}}\n",
                   o.screenshotPath, loop.Frames(), Median(frameMs), P99(frameMs),
                   frameMs.empty() ? 0.0 : *std::max_element(frameMs.begin(), frameMs.end()),
                   renderer.Stats().drawCalls, maxDrawCalls, renderer.Stats().triangles, vs.bricksBatched,
                   vs.meshesDrawn, shadowRedraws, pictureRedraws, straightFrames, timedFrames, Median(gameMs), Median(submitMs), Median(swapMs),
                   double(renderer.Stats().sceneSize.x) / double(std::max(window.DrawableSize().x, 1)), std::max(openMs, 0.0) + firstSwapMs, beforeOpenMs, openMs - beforeOpenMs,
                   rendererMs, audioMs - rendererMs, worldMs - audioMs, firstSwapMs - worldMs, audioOpenMs);
        std::fflush(stdout);
    }
    view.Detach();
    return rcode;
}

}  // namespace app
