// The sound settings file: round trip, defaults for a missing or damaged file, clamping.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/settings.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"

namespace {

TEST(Settings, RoundTripsAndFallsBackToDefaults) {
    engine::SetLogSink([](const std::string&) {});
    const auto dir = std::filesystem::temp_directory_path() / ("brick_settings_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const app::Settings defaults = app::LoadSettings(dir.string());
    EXPECT_TRUE(defaults.soundOn);
    app::Settings s;
    s.soundOn = false;
    s.volumeStep = 2;
    ASSERT_TRUE(app::SaveSettings(dir.string(), s));
    const app::Settings back = app::LoadSettings(dir.string());
    EXPECT_FALSE(back.soundOn);
    EXPECT_EQ(back.volumeStep, 2);
    for (const char* bad : {"", "[]", "{\"soundOn\":\"yes\"}", "{\"volumeStep\":1e300}", "\xff"}) {
        const app::Settings p = app::ParseSettings(bad);
        EXPECT_TRUE(p.soundOn) << bad;
        EXPECT_GE(p.volumeStep, 0) << bad;
        EXPECT_LE(p.volumeStep, app::Settings::kVolumeSteps) << bad;
    }
    EXPECT_EQ(app::ParseSettings("{\"volumeStep\":99}").volumeStep, app::Settings::kVolumeSteps);
    EXPECT_EQ(app::ParseSettings("{\"volumeStep\":-3}").volumeStep, 0);
    // Applied to a device: muted, and the volume follows the step.
    auto device = engine::AudioDevice::CreateNull();
    app::ApplySettings(s, *device);
    EXPECT_TRUE(device->Muted());
    EXPECT_NEAR(device->MasterVolume(), s.Volume(), 1e-6f);
    std::filesystem::remove_all(dir);
    engine::SetLogSink(nullptr);
}

}  // namespace
