#pragma once
// One game with its loop in a hidden window, drawn as the desktop game draws it, and the pointer as a
// player's clicks: for the tests of what the drawn game shows and keeps. Needs a display; Ready() is
// false without one.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/game_loop.h"
#include "content/world/game_world.h"
#include "engine/audio/audio.h"
#include "tests/recording_audio.h"
#include "engine/core/log.h"
#include "engine/platform/window.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui.h"
#include "game/view/scene_view.h"
#include "tests/scratch_dir.h"

namespace test_support {

inline constexpr float kDt = 1.0f / 60.0f;
// The game's portrait window, where a window pixel is a pixel of the card's 720 x 1280 canvas.
inline constexpr glm::ivec2 kWindow{720, 1280};

inline engine::PointerState Click(glm::vec2 at) {
    engine::PointerState p;
    p.down = p.up = true;
    p.position = p.downPosition = at;
    return p;
}

// One game with its loop in a hidden window, drawn as the desktop game draws it.
class Session {
public:
    explicit Session(glm::ivec2 size = kWindow) {
        engine::SetLogSink([](const std::string&) {});
        engine::WindowConfig wc;
        wc.width = size.x;
        wc.height = size.y;
        wc.hidden = true;
        wc.vsync = false;
        engine::RendererConfig rc;
        rc.fontPath = BRICK_TEST_FONT;
        if (!window.Open(wc) || !renderer.Init(rc)) return;
        Build();
    }
    // The game closed as a player leaves it, and started again on the same data folder.
    void Restart() {
        loop->Leave();
        loop.reset();
        view->Detach();
        view.reset();
        world.reset();
        Build();
    }
    void Build() {
        // The game plays through the device the settings go to, as in the desktop game.
        content::WorldOptions wo;
        wo.dataDir = dir.String();
        wo.audio = audio.get();
        world = std::make_unique<content::GameWorld>(wo);
        view = std::make_unique<brick::SceneView>(renderer);
        view->Attach(world->Scene());
        loop = std::make_unique<app::GameLoop>(*world, app::Options{}, Config());
    }
    app::LoopConfig Config() {
        app::LoopConfig lc;
        lc.view = view.get();
        lc.renderer = &renderer;
        lc.audio = audio.get();
        lc.dataDir = dir.String();
        return lc;
    }
    ~Session() {
        loop.reset();
        if (view) view->Detach();
        engine::SetLogSink(nullptr);
    }
    bool Ready() const { return loop != nullptr; }

    app::FrameResult Step(engine::PlatformEvents events = {}, std::optional<engine::PointerState> pointer = {}) {
        app::FrameInput in;
        in.dt = kDt;
        in.events = events;
        engine::PointerState none;
        in.pointer = pointer ? &*pointer : &none;
        in.drawable = window.DrawableSize();
        return loop->Step(in);
    }
    void Idle(int frames) {
        for (int i = 0; i < frames; ++i) Step();
    }
    // A press and release in one frame, then a frame without the pointer.
    void Tap(glm::vec2 at) {
        Step({}, Click(at));
        Step();
    }
    // The pixel the player sees at a window point in the frame drawn last.
    glm::ivec3 Pixel(glm::vec2 at) {
        const std::string path = (dir / "frame.png").string();
        if (!window.SaveScreenshot(path)) return glm::ivec3(-1);
        int w = 0, h = 0, n = 0;
        unsigned char* img = stbi_load(path.c_str(), &w, &h, &n, 3);
        glm::ivec3 rgb(-1);
        if (img && at.x < float(w) && at.y < float(h)) {
            const unsigned char* p = img + (size_t(at.y) * size_t(w) + size_t(at.x)) * 3;
            rgb = {p[0], p[1], p[2]};
        }
        stbi_image_free(img);
        return rgb;
    }

    // The whole frame drawn last: RGB rows, top first.
    std::vector<unsigned char> Pixels() {
        std::vector<unsigned char> rgb;
        EXPECT_TRUE(window.ReadPixels(rgb));
        return rgb;
    }

    test_support::ScratchDir dir{"loop"};
    // Silent, and keeps what was played: the sound queue.
    std::unique_ptr<test_support::RecordingAudioDevice> audio = std::make_unique<test_support::RecordingAudioDevice>();
    engine::Window window;
    engine::Renderer renderer;
    std::unique_ptr<content::GameWorld> world;
    std::unique_ptr<brick::SceneView> view;
    std::unique_ptr<app::GameLoop> loop;
};

// Window pixels of an interface element's centre.
inline glm::vec2 OnScreen(content::GameWorld& world, engine::GameObject& element, glm::vec2 window) {
    const glm::vec2 canvas = world.Ui().canvas.Get()->GetComponent<engine::Canvas>()->size;
    const glm::vec4 r = element.GetComponent<engine::UiRect>()->CanvasRect();
    const glm::vec2 c(r.x + r.z * 0.5f, r.y + r.w * 0.5f);
    return {c.x / canvas.x * window.x, (1.0f - c.y / canvas.y) * window.y};
}

}  // namespace test_support
