// The settings card in the drawn game: the gear opens it, it takes the pointer while open, and what the
// player sets there is shown, heard and kept for the next start. Needs a display; skips without one.
#include "app/game_loop.h"
#include "tests/app/window_session.h"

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
#include "engine/platform/haptics.h"
#include "engine/platform/window.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui.h"
#include "game/view/scene_view.h"
#include "tests/scratch_dir.h"

namespace {

using test_support::kDt;
using test_support::kWindow;
using test_support::OnScreen;
using test_support::Session;

// The settings card, centred in the window and drawn at the scale that fits a 720 x 1280 canvas into
// it: where the player finds its controls, in window pixels. Its switches (sound, music, vibration) are a
// row apart from its title down, then the volume and OK.
struct Card {
    static constexpr int kSwitches = 3;
    explicit Card(glm::vec2 window)
        : centre(window * 0.5f), scale(std::min(window.x / 720.0f, window.y / 1280.0f)) {}
    glm::vec2 At(glm::vec2 offset) const { return centre + offset * scale; }
    float Top() const { return -0.5f * (405.0f + 100.0f * float(kSwitches)); }
    glm::vec2 Switch(int row = 0) const { return At({150, Top() + 175.0f + 100.0f * float(row)}); }
    // The pill, clear of knob and text.
    glm::vec2 SwitchTopEdge(int row = 0) const { return At({150, Top() + 147.0f + 100.0f * float(row)}); }
    float VolumeRow() const { return Top() + 180.0f + 100.0f * float(kSwitches); }
    glm::vec2 Minus() const { return At({-15, VolumeRow()}); }
    glm::vec2 Plus() const { return At({205, VolumeRow()}); }
    glm::vec2 Ok() const { return At({0, VolumeRow() + 140.0f}); }
    glm::vec2 Outside() const { return At({0, Top() - 100.0f}); }
    glm::vec2 centre;
    float scale;
};

// How many button presses were played since the `from`th sound: the card's controls are heard as the
// game's buttons are (the crew's bricks play their own sounds meanwhile).
int PressesHeard(const Session& s, size_t from) {
    const std::vector<std::string> names = s.audio->Names(s.world->Scene().GetResources(), {"ButtonSound"}, from);
    return int(std::count(names.begin(), names.end(), "ButtonSound"));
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
    size_t heard = s.audio->plays.size();
    s.Tap(card.Switch());
    EXPECT_TRUE(s.audio->Muted());
    const glm::ivec3 off = s.Pixel(card.SwitchTopEdge());
    EXPECT_LT(std::abs(off.y - off.x), 25) << "the sound switch shows grey while off";
    EXPECT_EQ(PressesHeard(s, heard), 1) << "the switch's press is heard as a button's";
    heard = s.audio->plays.size();
    s.Tap(card.Minus());
    s.Tap(card.Plus());
    s.Tap(card.Plus());
    EXPECT_FLOAT_EQ(s.audio->MasterVolume(), 0.8f) << "the greyed-out volume buttons changed the volume";
    EXPECT_EQ(PressesHeard(s, heard), 0) << "the greyed-out volume buttons answered a press";
    EXPECT_EQ(engine::ReadWholeFile((s.dir / "settings.json").string()).value_or(""),
              "{\"hapticsOn\":true,\"musicOn\":false,\"soundOn\":false,\"volumeStep\":4}");
    s.Tap(card.Switch());
    EXPECT_FALSE(s.audio->Muted());
    // The music: off at first; its switch starts the loop and is kept; with the sound off it is silent
    // and its switch does nothing, and the sound back brings it back.
    const auto music = s.world->Scene().GetResources().Load<engine::AudioClip>("MusicLoop");
    ASSERT_TRUE(music);
    EXPECT_EQ(s.audio->Loop(), nullptr);
    const glm::ivec3 musicOff = s.Pixel(card.SwitchTopEdge(1));
    EXPECT_LT(std::abs(musicOff.y - musicOff.x), 25) << "the music switch shows grey while off";
    s.Tap(card.Switch(1));
    EXPECT_EQ(s.audio->Loop(), music.get());
    const glm::ivec3 musicOn = s.Pixel(card.SwitchTopEdge(1));
    EXPECT_GT(musicOn.y, musicOn.x + 60) << "the music switch shows green while on";
    s.Tap(card.Switch());
    EXPECT_EQ(s.audio->Loop(), nullptr) << "no music without the sound";
    s.Tap(card.Switch(1));
    EXPECT_NE(engine::ReadWholeFile((s.dir / "settings.json").string()).value_or("").find("\"musicOn\":true"),
              std::string::npos) << "the switch is inert without the sound";
    s.Tap(card.Switch());
    EXPECT_EQ(s.audio->Loop(), music.get());
    s.Tap(card.Switch(1));
    EXPECT_EQ(s.audio->Loop(), nullptr);
    heard = s.audio->plays.size();
    for (int i = 0; i < 3; ++i) s.Tap(card.Minus());
    EXPECT_FLOAT_EQ(s.audio->MasterVolume(), 0.2f);
    EXPECT_EQ(PressesHeard(s, heard), 3) << "each step of the volume is heard";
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
    EXPECT_EQ(*kept, "{\"hapticsOn\":true,\"musicOn\":false,\"soundOn\":false,\"volumeStep\":2}");
    // The vibration: on at first, switched off and kept, whatever the sound; the scene's haptics follow.
    engine::HapticsSystem& haptics = *s.world->Scene().GetSystem<engine::HapticsSystem>();
    EXPECT_TRUE(haptics.enabled);
    const glm::ivec3 buzzOn = s.Pixel(card.SwitchTopEdge(2));
    EXPECT_GT(buzzOn.y, buzzOn.x + 60) << "the vibration switch shows green while on";
    s.Tap(card.Switch(2));
    EXPECT_FALSE(haptics.enabled);
    EXPECT_EQ(engine::ReadWholeFile((s.dir / "settings.json").string()).value_or(""),
              "{\"hapticsOn\":false,\"musicOn\":false,\"soundOn\":false,\"volumeStep\":2}");
    s.Tap(card.Switch(2));
    EXPECT_TRUE(haptics.enabled);

    // 3. OK closes the card, heard; the next tap is the game's again. Back closes it too, and outside
    //    the card.
    heard = s.audio->plays.size();
    s.Tap(card.Ok());
    EXPECT_FALSE(s.loop->SettingsOpen());
    EXPECT_EQ(PressesHeard(s, heard), 1) << "OK is heard";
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
        bool music, haptics;
    } cases[] = {{"{\"soundOn\":false,\"volumeStep\":2}", true, 0.4f, false, true},
                 {"{\"soundOn\":true,\"volumeStep\":5}", false, 1.0f, false, true},
                 {"{\"musicOn\":true,\"soundOn\":true,\"volumeStep\":3,\"hapticsOn\":false}", false, 0.6f, true, false}};
    for (const auto& c : cases) {
        Session s;
        if (!s.Ready()) GTEST_SKIP() << "no display or no OpenGL";
        // The session made its world already; a new loop reads the file as a fresh start would.
        s.loop.reset();
        ASSERT_TRUE(engine::WriteFileAtomic((s.dir / "settings.json").string(), c.file));
        s.loop = std::make_unique<app::GameLoop>(*s.world, app::Options{}, s.Config());
        EXPECT_EQ(s.audio->Muted(), c.muted) << c.file;
        EXPECT_FLOAT_EQ(s.audio->MasterVolume(), c.volume) << c.file;
        EXPECT_EQ(s.audio->Loop() != nullptr, c.music) << c.file;
        EXPECT_EQ(s.world->Scene().GetSystem<engine::HapticsSystem>()->enabled, c.haptics) << c.file;
    }
}

}  // namespace
