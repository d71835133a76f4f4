// The settings card in the drawn game: the gear opens it, it takes the pointer while open, and what the
// player sets there is shown, heard and kept for the next start. Needs a display; skips without one.
#include "app/game_loop.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "content/world/game_world.h"
#include "engine/audio/audio.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/platform/window.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui.h"
#include "game/view/scene_view.h"
#include "tests/scratch_dir.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;
// The game's portrait window, where a window pixel is a pixel of the card's 720 x 1280 canvas.
constexpr glm::ivec2 kWindow{720, 1280};

engine::PointerState Click(glm::vec2 at) {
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

    test_support::ScratchDir dir{"loop"};
    std::unique_ptr<engine::AudioDevice> audio = engine::AudioDevice::CreateNull();
    engine::Window window;
    engine::Renderer renderer;
    std::unique_ptr<content::GameWorld> world;
    std::unique_ptr<brick::SceneView> view;
    std::unique_ptr<app::GameLoop> loop;
};

// The settings card, centred in the window and drawn at the scale that fits a 720 x 1280 canvas into
// it: where the player finds its controls, in window pixels.
struct Card {
    explicit Card(glm::vec2 window)
        : centre(window * 0.5f), scale(std::min(window.x / 720.0f, window.y / 1280.0f)) {}
    glm::vec2 At(glm::vec2 offset) const { return centre + offset * scale; }
    glm::vec2 Switch() const { return At({150, -75}); }
    glm::vec2 SwitchTopEdge() const { return At({150, -103}); }  // the pill, clear of knob and text
    glm::vec2 Minus() const { return At({-15, 40}); }
    glm::vec2 Plus() const { return At({205, 40}); }
    glm::vec2 Ok() const { return At({0, 175}); }
    glm::vec2 Outside() const { return At({0, -400}); }
    glm::vec2 centre;
    float scale;
};

// Window pixels of an interface element's centre.
glm::vec2 OnScreen(content::GameWorld& world, engine::GameObject& element, glm::vec2 window) {
    const glm::vec2 canvas = world.Ui().canvas.Get()->GetComponent<engine::Canvas>()->size;
    const glm::vec4 r = element.GetComponent<engine::UiRect>()->CanvasRect();
    const glm::vec2 c(r.x + r.z * 0.5f, r.y + r.w * 0.5f);
    return {c.x / canvas.x * window.x, (1.0f - c.y / canvas.y) * window.y};
}

// The game's own window, and a smaller and narrower one where the card is drawn at 0.625 of its size.
class SettingsCardAt : public ::testing::TestWithParam<glm::ivec2> {};

TEST_P(SettingsCardAt, TheGearOpensTheCardAndWhatIsSetThereIsHeardAndKept) {
    const glm::ivec2 size = GetParam();
    Session s(size);
    if (!s.Ready()) GTEST_SKIP() << "no display or no OpenGL";
    ASSERT_EQ(s.window.DrawableSize(), size);
    const glm::vec2 window(size);
    // Away from every button and the card: the yard below the middle of the screen.
    const glm::vec2 yard = window * glm::vec2(0.5f, 0.75f);
    s.Idle(2);
    // No settings file yet: sound on at step 4 of 5.
    EXPECT_FALSE(s.audio->Muted());
    EXPECT_FLOAT_EQ(s.audio->MasterVolume(), 0.8f);

    // 1. The gear sits in the top-right corner; a tap on it opens the card and counts as a tap.
    engine::GameObject* gear = s.world->Ui().settingsButton.Get();
    ASSERT_NE(gear, nullptr);
    const glm::vec2 gearAt = OnScreen(*s.world, *gear, window);
    EXPECT_GT(gearAt.x, window.x * 0.8f);
    EXPECT_LT(gearAt.y, window.y * 0.1f);
    s.Tap(yard);  // no card
    EXPECT_FALSE(s.loop->SettingsOpen());
    s.Tap(gearAt);
    ASSERT_TRUE(s.loop->SettingsOpen());
    EXPECT_EQ(s.world->Data().tapIndex, 2);
    const Card card(window);
    const glm::ivec3 on = s.Pixel(card.SwitchTopEdge());
    EXPECT_GT(on.y, on.x + 60) << "the sound switch shows green while on";

    // 2. The card takes the pointer: its taps reach neither the crew's speed-up nor the buttons. With
    //    the sound off the volume buttons look disabled and do nothing; with it on they set the volume.
    s.Tap(card.Switch());
    EXPECT_TRUE(s.audio->Muted());
    const glm::ivec3 off = s.Pixel(card.SwitchTopEdge());
    EXPECT_LT(std::abs(off.y - off.x), 25) << "the sound switch shows grey while off";
    s.Tap(card.Minus());
    s.Tap(card.Plus());
    s.Tap(card.Plus());
    EXPECT_FLOAT_EQ(s.audio->MasterVolume(), 0.8f) << "the greyed-out volume buttons changed the volume";
    EXPECT_EQ(engine::ReadWholeFile((s.dir / "settings.json").string()).value_or(""),
              "{\"soundOn\":false,\"volumeStep\":4}");
    s.Tap(card.Switch());
    EXPECT_FALSE(s.audio->Muted());
    for (int i = 0; i < 3; ++i) s.Tap(card.Minus());
    EXPECT_FLOAT_EQ(s.audio->MasterVolume(), 0.2f);
    s.Tap(card.Plus());
    EXPECT_FLOAT_EQ(s.audio->MasterVolume(), 0.4f);
    EXPECT_EQ(s.world->Data().tapIndex, 2);
    // A press that starts on a control and ends off it changes nothing.
    engine::PointerState press, release;
    press.down = press.held = true;
    press.position = card.Plus();
    release.up = true;
    release.position = card.Outside();
    s.Step({}, press);
    s.Step({}, release);
    EXPECT_TRUE(s.loop->SettingsOpen());
    EXPECT_FLOAT_EQ(s.audio->MasterVolume(), 0.4f);
    s.Tap(card.Switch());
    EXPECT_TRUE(s.audio->Muted());
    const auto kept = engine::ReadWholeFile((s.dir / "settings.json").string());
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, "{\"soundOn\":false,\"volumeStep\":2}");

    // 3. OK closes the card; the next tap is the game's again. Back closes it too, and outside the card.
    s.Tap(card.Ok());
    EXPECT_FALSE(s.loop->SettingsOpen());
    s.Tap(yard);
    EXPECT_EQ(s.world->Data().tapIndex, 3);
    s.Tap(gearAt);
    ASSERT_TRUE(s.loop->SettingsOpen());
    engine::PlatformEvents back;
    back.backPressed = true;
    EXPECT_FALSE(s.Step(back).quit) << "back closes the card before it leaves the game";
    EXPECT_FALSE(s.loop->SettingsOpen());
    s.Tap(gearAt);
    s.Tap(card.Outside());
    EXPECT_FALSE(s.loop->SettingsOpen());
}

// What the player set is heard from the next start on.
INSTANTIATE_TEST_SUITE_P(Windows, SettingsCardAt, ::testing::Values(kWindow, glm::ivec2(450, 1000)),
                         [](const auto& info) { return std::to_string(info.param.x) + "x" + std::to_string(info.param.y); });

TEST(SettingsCard, TheNextStartPlaysWithTheKeptSettings) {
    const struct {
        const char* file;
        bool muted;
        float volume;
    } cases[] = {{"{\"soundOn\":false,\"volumeStep\":2}", true, 0.4f}, {"{\"soundOn\":true,\"volumeStep\":5}", false, 1.0f}};
    for (const auto& c : cases) {
        Session s;
        if (!s.Ready()) GTEST_SKIP() << "no display or no OpenGL";
        // The session made its world already; a new loop reads the file as a fresh start would.
        s.loop.reset();
        ASSERT_TRUE(engine::WriteFileAtomic((s.dir / "settings.json").string(), c.file));
        s.loop = std::make_unique<app::GameLoop>(*s.world, app::Options{}, s.Config());
        EXPECT_EQ(s.audio->Muted(), c.muted) << c.file;
        EXPECT_FLOAT_EQ(s.audio->MasterVolume(), c.volume) << c.file;
    }
}

}  // namespace
