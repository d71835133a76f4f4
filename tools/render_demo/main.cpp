// render_demo: draws the demo yard. --screenshot out.png writes one frame and exits; --frames N
// times N frames and prints the median and worst frame with the draw calls.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/window.h"
#include "engine/render/renderer.h"
#include "tools/render_demo/demo_scene.h"

// Parses the options, opens a window, and draws the demo scene in one loop that serves interactive
// viewing, a single screenshot and frame timing. The window must open before the renderer is
// initialised, and the renderer before the scene is created; a failure at any step ends the run
// with 1. The loop polls, draws, optionally saves the image, then swaps, collecting timings that
// are summarised at the end.
int main(int argc, char** argv) {
    std::string screenshot;
    std::string font = BRICK_DEMO_FONT;
    int frames = 0, bricks = -1;
    engine::WindowConfig wc;
    wc.title = "Brick Crew render demo";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the following argument by advancing i. With nothing left it yields an empty
        // string, which atoi turns into 0, so a trailing --bricks asks for 0 bricks and not for
        // all of them.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--screenshot") screenshot = next();
        else if (a == "--frames") frames = std::atoi(next());
        else if (a == "--bricks") bricks = std::atoi(next());
        else if (a == "--width") wc.width = std::atoi(next());
        else if (a == "--height") wc.height = std::atoi(next());
        else if (a == "--msaa") wc.msaaSamples = std::atoi(next());
        else if (a == "--font") font = next();
        else if (a == "--hidden") wc.hidden = true;
        else {
            std::fprintf(stderr, "usage: render_demo [--screenshot out.png] [--frames N] [--bricks N] [--width W] "
                                 "[--height H] [--msaa S] [--font file.ttf] [--hidden]\n");
            return 2;
        }
    }
    // Waiting for the display's refresh would hide the real frame cost, so vsync is on only for
    // interactive runs.
    wc.vsync = frames == 0 && screenshot.empty();

    engine::Window window;
    if (!window.Open(wc)) return 1;
    engine::Renderer renderer;
    engine::RendererConfig rc;
    rc.fontPath = font;
    if (!renderer.Init(rc)) return 1;
    demo::DemoScene scene;
    if (!scene.Create(renderer, bricks)) return 1;

    engine::PointerState pointer;
    std::vector<double> times;
    int maxDraws = 0, maxTris = 0, shadowRedraws = 0;
    double cpuMs = 0.0, swapMs = 0.0;
    double last = window.Seconds();
    // Two warm-up frames upload the batches and fill the cached shadow map before anything is timed.
    const int total = frames > 0 ? frames + 2 : (screenshot.empty() ? 1 << 30 : 3);
    // With --frames 10, total is 12: f = 0 and 1 warm up, f = 2 to 11 are timed.
    for (int f = 0; f < total; ++f) {
        const engine::PlatformEvents ev = window.Poll(pointer);
        if (ev.quit || ev.backPressed) break;
        const double before = window.Seconds();
        // Timed runs advance the scene by 1/60 s per frame whatever the real speed, so every run
        // draws the same moments; f = 30 is always 0.5 s.
        scene.Draw(renderer, window.DrawableSize(), frames > 0 ? f / 60.0 : window.Seconds());
        if (f >= 2) cpuMs += (window.Seconds() - before) * 1000.0;
        // Saved before the swap, since the back buffer's contents may be undefined afterwards.
        if (!screenshot.empty() && f == total - 1) {
            if (!window.SaveScreenshot(screenshot)) return 1;
            std::printf("wrote %s (%dx%d)\n", screenshot.c_str(), window.DrawableSize().x, window.DrawableSize().y);
        }
        const double beforeSwap = window.Seconds();
        window.Swap();
        const double now = window.Seconds();
        if (f >= 2) swapMs += (now - beforeSwap) * 1000.0;
        if (frames > 0 && f >= 2) {
            times.push_back((now - last) * 1000.0);
            maxDraws = std::max(maxDraws, renderer.Stats().drawCalls);
            maxTris = std::max(maxTris, renderer.Stats().triangles);
            shadowRedraws += renderer.Stats().staticShadowRedrawn ? 1 : 0;
        }
        // Updated in warm-up frames too, so the first timed interval starts at the end of frame 1.
        last = now;
    }
    // Stays empty without --frames or when the window closes during warm-up; the median index and
    // the averages below need at least one entry.
    if (!times.empty()) {
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        const auto& s = renderer.Stats();
        std::printf("frames %zu  median %.2f ms  worst %.2f ms  draw calls %d (max %d)  triangles %d  bricks %d  "
                    "submit %.2f ms  swap %.2f ms  static shadow redraws %d\n",
                    times.size(), sorted[sorted.size() / 2], sorted.back(), s.drawCalls, maxDraws, s.triangles,
                    scene.BrickCount(), cpuMs / double(times.size()), swapMs / double(times.size()), shadowRedraws);
    }
    renderer.Shutdown();
    window.Close();
    return 0;
}
