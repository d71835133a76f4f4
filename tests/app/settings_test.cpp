// The sound settings file: what a file holds becomes what the player hears, damaged files fall back to
// the defaults (sound on, step 4 of 5), and what is saved is the exact text read back next time.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/settings.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "tests/scratch_dir.h"

namespace {

struct Quiet {
    Quiet() { engine::SetLogSink([](const std::string&) {}); }
    ~Quiet() { engine::SetLogSink(nullptr); }
};

TEST(Settings, AFileBecomesTheSoundThePlayerHears) {
    Quiet quiet;
    // The volume is the step over five; a step out of range is held at the nearest end, a fraction
    // drops to the step below, anything that is not a number keeps the default.
    const struct {
        const char* file;
        bool muted;
        int step;
        float volume;
    } cases[] = {
        {"", false, 4, 0.8f},
        {"[]", false, 4, 0.8f},
        {"\xff", false, 4, 0.8f},
        {"{}", false, 4, 0.8f},
        {"{\"soundOn\":false}", true, 4, 0.8f},
        {"{\"soundOn\":\"no\"}", false, 4, 0.8f},
        {"{\"soundOn\":0}", false, 4, 0.8f},
        {"{\"volumeStep\":0}", false, 0, 0.0f},
        {"{\"volumeStep\":1}", false, 1, 0.2f},
        {"{\"volumeStep\":2,\"soundOn\":false}", true, 2, 0.4f},
        {"{\"volumeStep\":3}", false, 3, 0.6f},
        {"{\"volumeStep\":5}", false, 5, 1.0f},
        {"{\"volumeStep\":2.7}", false, 2, 0.4f},
        {"{\"volumeStep\":99}", false, 5, 1.0f},
        {"{\"volumeStep\":-3}", false, 0, 0.0f},
        {"{\"volumeStep\":1e300}", false, 5, 1.0f},
        {"{\"volumeStep\":-1e300}", false, 0, 0.0f},
        {"{\"volumeStep\":18446744073709551615}", false, 5, 1.0f},
        {"{\"volumeStep\":\"3\"}", false, 4, 0.8f},
        {"{\"volumeStep\":null}", false, 4, 0.8f},
    };
    for (const auto& c : cases) {
        const app::Settings s = app::ParseSettings(c.file);
        EXPECT_EQ(s.volumeStep, c.step) << c.file;
        auto device = engine::AudioDevice::CreateNull();
        app::ApplySettings(s, *device);
        EXPECT_EQ(device->Muted(), c.muted) << c.file;
        EXPECT_FLOAT_EQ(device->MasterVolume(), c.volume) << c.file;
    }
}

// The music loops only when the player asked for it and the sound is on; off by default, and a value
// that is not a yes or a no keeps it off.
TEST(Settings, TheMusicPlaysWhenAskedForWithTheSoundOn) {
    Quiet quiet;
    const struct {
        const char* file;
        bool heard;
    } cases[] = {
        {"{}", false},
        {"{\"musicOn\":true}", true},
        {"{\"musicOn\":true,\"soundOn\":false}", false},
        {"{\"musicOn\":false}", false},
        {"{\"musicOn\":\"yes\"}", false},
        {"{\"musicOn\":1}", false},
    };
    for (const auto& c : cases) {
        auto device = engine::AudioDevice::CreateNull();
        const auto music = device->LoadPcm({22050, 1, std::vector<int16_t>(22050, 100)});
        ASSERT_TRUE(music);
        app::ApplySettings(app::ParseSettings(c.file), *device, music);
        EXPECT_EQ(device->Loop() == music.get(), c.heard) << c.file;
        // Then the sound switched off, and on again.
        app::Settings s = app::ParseSettings(c.file);
        s.soundOn = false;
        app::ApplySettings(s, *device, music);
        EXPECT_EQ(device->Loop(), nullptr) << c.file;
        s.soundOn = true;
        app::ApplySettings(s, *device, music);
        EXPECT_EQ(device->Loop() == music.get(), s.musicOn) << c.file;
    }
}

TEST(Settings, SavedTextIsReadBackAndAMissingFileGivesTheDefaults) {
    Quiet quiet;
    test_support::ScratchDir dir("settings");
    const app::Settings fresh = app::LoadSettings(dir.String());
    EXPECT_TRUE(fresh.soundOn);
    EXPECT_FALSE(fresh.musicOn);
    EXPECT_TRUE(fresh.hapticsOn);
    EXPECT_FALSE(app::ParseSettings("{\"hapticsOn\":false}").hapticsOn);
    EXPECT_TRUE(app::ParseSettings("{\"hapticsOn\":0}").hapticsOn) << "not a yes or a no: the default";
    EXPECT_EQ(fresh.volumeStep, 4);

    app::Settings s;
    s.soundOn = false;
    s.volumeStep = 2;
    ASSERT_TRUE(app::SaveSettings(dir.String(), s));
    std::ifstream f(dir / "settings.json");
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_EQ(text.str(), "{\"hapticsOn\":true,\"musicOn\":false,\"soundOn\":false,\"volumeStep\":2}");
    const app::Settings back = app::LoadSettings(dir.String());
    EXPECT_FALSE(back.soundOn);
    EXPECT_EQ(back.volumeStep, 2);
    // A step the panel never makes is stored within range.
    s.volumeStep = 9;
    ASSERT_TRUE(app::SaveSettings(dir.String(), s));
    EXPECT_EQ(app::LoadSettings(dir.String()).volumeStep, 5);
}

}  // namespace
