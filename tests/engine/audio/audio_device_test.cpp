#include "engine/audio/audio.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/scratch_dir.h"
#include "tools/synth/synth.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<engine::AudioDevice> MakeNull() { return engine::AudioDevice::CreateNull(); }

// The real mixer on SDL's dummy driver, so this runs on machines without sound hardware.
std::unique_ptr<engine::AudioDevice> MakeDummyMixer() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return engine::AudioDevice::CreateMixer();
}

// The deferred device opened at once: it must then behave exactly like the mixer it wraps.
std::unique_ptr<engine::AudioDevice> MakeOpenedDeferred() {
    auto device = std::make_unique<engine::DeferredAudioDevice>(MakeDummyMixer);
    device->Open();
    return device;
}

struct Backend {
    const char* name;
    std::unique_ptr<engine::AudioDevice> (*make)();
};

void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }

// The game's clips, a text file with a .wav name and a path to nothing, in a folder of their own.
class AudioDeviceTest : public testing::TestWithParam<Backend> {
 protected:
    void SetUp() override {
        ASSERT_TRUE(engine::WriteWavFile(Path("BrickSound.wav"), synth::BrickClick()));
        ASSERT_TRUE(engine::WriteWavFile(Path("BuildingJumpSound.wav"), synth::BuildingJump()));
        std::ofstream(Path("garbage.wav")) << "this is not a sound, just some text that is long enough\n";
        device_ = GetParam().make();
        ASSERT_TRUE(device_) << GetParam().name << " back end did not open";
    }
    void TearDown() override { device_.reset(); }
    std::string Path(const char* name) const { return (dir_ / name).string(); }

    test_support::ScratchDir dir_{"audio"};
    std::unique_ptr<engine::AudioDevice> device_;
};

TEST_P(AudioDeviceTest, LoadsTheGameClipsAndRefusesBadOnes) {
    const auto brick = device_->LoadWav(Path("BrickSound.wav"));
    const auto jump = device_->LoadWav(Path("BuildingJumpSound.wav"));
    ASSERT_TRUE(brick);
    ASSERT_TRUE(jump);
    EXPECT_NEAR(engine::ClipSeconds(*brick), synth::BrickClick().Seconds(), 1e-9);
    EXPECT_NEAR(engine::ClipSeconds(*jump), synth::BuildingJump().Seconds(), 1e-9);

    for (const char* bad : {"missing.wav", "garbage.wav", ""}) {
        EXPECT_FALSE(device_->LoadWav(Path(bad))) << bad;  // "" is the folder itself
    }
    engine::PcmClip empty;
    EXPECT_FALSE(device_->LoadPcm(empty));
    engine::PcmClip ragged;
    ragged.channels = 2;
    ragged.samples = {1, 2, 3};
    EXPECT_FALSE(device_->LoadPcm(ragged));
    EXPECT_EQ(device_->PlaysStarted(), 0);
}

// Every back end counts a play with sound off, so the game and the headless checks see the same numbers.
TEST_P(AudioDeviceTest, SourcesPlayTheirClipAndMutingKeepsCounting) {
    engine::AudioSource silent;
    EXPECT_FALSE(silent.PlayOneShot());
    engine::AudioSource noClip(device_.get());
    EXPECT_FALSE(noClip.PlayOneShot());
    EXPECT_EQ(device_->PlaysStarted(), 0);

    engine::AudioSource source(device_.get(), device_->LoadWav(Path("BrickSound.wav")), 0.8f);
    ASSERT_TRUE(source.Clip());
    EXPECT_TRUE(source.PlayOneShot());
    device_->SetMuted(true);
    EXPECT_TRUE(device_->Muted());
    EXPECT_TRUE(source.PlayOneShot(0.5f));
    device_->SetMuted(false);
    EXPECT_TRUE(source.PlayOneShot());
    EXPECT_EQ(device_->PlaysStarted(), 3);
}

TEST_P(AudioDeviceTest, VolumesAreClampedToSilenceAndFull) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, float> cases[] = {{0.25f, 0.25f}, {-1.0f, 0.0f}, {3.0f, 1.0f}, {nan, 0.0f}};
    engine::AudioSource source(device_.get());
    for (const auto& [in, out] : cases) {
        device_->SetMasterVolume(in);
        EXPECT_EQ(device_->MasterVolume(), out) << in;
        source.SetVolume(in);
        EXPECT_EQ(source.Volume(), out) << in;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, AudioDeviceTest,
                         testing::Values(Backend{"Null", MakeNull}, Backend{"Mixer", MakeDummyMixer},
                                         Backend{"Deferred", MakeOpenedDeferred}),
                         [](const testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

// What the real mixer sounds, on SDL's dummy output (it plays in real time, so two-second tones are
// still sounding when each check runs).
class SoundingTest : public AudioDeviceTest {
 protected:
    // A tone of its own per call, so a voice can be told by the clip it plays.
    std::shared_ptr<engine::AudioClip> Tone(int index) {
        engine::PcmClip tone;
        tone.samples.resize(2 * 44100);
        for (size_t i = 0; i < tone.samples.size(); ++i)
            tone.samples[i] = int16_t(4000 * std::sin(double(i) * (0.02 + 0.001 * index)));
        return device_->LoadPcm(tone);
    }
};

TEST_P(SoundingTest, OneShotsOverlapAndAFullMixerStealsTheOldestVoice) {
    // 1. Every voice busy: each new sound joins the others, none is cut off.
    std::vector<std::shared_ptr<engine::AudioClip>> clips;
    for (int i = 0; i < engine::AudioDevice::kVoices + 2; ++i) {
        clips.push_back(Tone(i));
        ASSERT_TRUE(clips.back());
    }
    for (int i = 0; i < engine::AudioDevice::kVoices; ++i) {
        device_->PlayOneShot(*clips[size_t(i)], 0.3f);
        ASSERT_EQ(device_->VoicesPlaying(), i + 1) << "play " << i;
    }
    // 2. The next two take over the first two started, in that order; the rest play on.
    for (int extra = 0; extra < 2; ++extra) {
        const size_t newest = size_t(engine::AudioDevice::kVoices + extra);
        device_->PlayOneShot(*clips[newest], 0.3f);
        EXPECT_EQ(device_->VoicesPlaying(), engine::AudioDevice::kVoices);
        for (size_t i = 0; i <= newest; ++i)
            EXPECT_EQ(device_->IsPlaying(*clips[i]), i > size_t(extra)) << "after extra play " << extra << ", clip " << i;
    }
    EXPECT_EQ(device_->PlaysStarted(), engine::AudioDevice::kVoices + 2);
}

TEST_P(SoundingTest, MutingSilencesWhatPlaysAndStartsNothing) {
    const auto a = Tone(0), b = Tone(1);
    ASSERT_TRUE(a && b);
    device_->PlayOneShot(*a, 1.0f);
    EXPECT_TRUE(device_->IsPlaying(*a));
    device_->SetMuted(true);
    EXPECT_EQ(device_->VoicesPlaying(), 0);
    device_->PlayOneShot(*b, 1.0f);
    EXPECT_FALSE(device_->IsPlaying(*b));
    device_->SetMuted(false);
    device_->PlayOneShot(*b, 1.0f);
    EXPECT_TRUE(device_->IsPlaying(*b));
    EXPECT_FALSE(device_->IsPlaying(*a));
    EXPECT_EQ(device_->VoicesPlaying(), 1);
}

// A loop (the background music) has a voice of its own: a full mixer of one-shots neither takes it nor
// is short of one for it; a mute silences it and unmuting brings it back; a new loop replaces it.
TEST_P(SoundingTest, ALoopPlaysOnAVoiceOfItsOwnAndComesBackAfterAMute) {
    const auto loop = Tone(99), other = Tone(98);
    ASSERT_TRUE(loop && other);
    device_->PlayLoop(loop, 0.3f);
    EXPECT_EQ(device_->Loop(), loop.get());
    EXPECT_EQ(device_->VoicesPlaying(), 1);
    std::vector<std::shared_ptr<engine::AudioClip>> clips;
    for (int i = 0; i < engine::AudioDevice::kVoices + 2; ++i) {
        clips.push_back(Tone(i));
        device_->PlayOneShot(*clips.back(), 0.3f);
    }
    EXPECT_EQ(device_->VoicesPlaying(), engine::AudioDevice::kVoices + 1) << "every one-shot voice and the loop's";
    device_->SetMuted(true);
    EXPECT_EQ(device_->VoicesPlaying(), 0);
    device_->SetMuted(false);
    EXPECT_EQ(device_->VoicesPlaying(), 1) << "the loop again";
    device_->PlayLoop(other, 0.3f);
    EXPECT_EQ(device_->Loop(), other.get());
    EXPECT_EQ(device_->VoicesPlaying(), 1);
    device_->StopLoop();
    EXPECT_EQ(device_->Loop(), nullptr);
    EXPECT_EQ(device_->VoicesPlaying(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, SoundingTest,
                         testing::Values(Backend{"Mixer", MakeDummyMixer}, Backend{"Deferred", MakeOpenedDeferred}),
                         [](const testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

TEST(MixerDevice, ClipMayOutliveItsDevice) {
    std::shared_ptr<engine::AudioClip> clip;
    {
        auto device = MakeDummyMixer();
        ASSERT_TRUE(device);
        clip = device->LoadPcm(synth::BrickClick());
        ASSERT_TRUE(clip);
        device->PlayOneShot(*clip, 1.0f);
    }
    // The mixer stays open for the clip; once it is gone a new device can open.
    EXPECT_FALSE(MakeDummyMixer());
    clip.reset();
    EXPECT_TRUE(MakeDummyMixer());
}

// Clips loaded and settings made before Open reach the mixer; sounds before Open count but play nowhere.
TEST(DeferredDevice, HandsClipsAndSettingsToTheMixerOnOpen) {
    engine::DeferredAudioDevice device(MakeDummyMixer);
    const auto brick = device.LoadPcm(synth::BrickClick());
    auto dropped = device.LoadPcm(synth::BuildingJump());
    ASSERT_TRUE(brick);
    ASSERT_TRUE(dropped);
    EXPECT_FALSE(device.LoadPcm(engine::PcmClip{})) << "bad samples are refused before Open too";
    EXPECT_NEAR(engine::ClipSeconds(*brick), engine::ClipSeconds(*device.LoadPcm(synth::BrickClick())), 1e-9);
    dropped.reset();  // gone before Open: nothing to hand over
    device.SetMasterVolume(0.5f);
    device.SetMuted(true);
    device.PlayOneShot(*brick, 1.0f);
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.PlaysStarted(), 1);

    device.Open();
    device.Open();  // once only
    ASSERT_TRUE(device.IsOpen());
    EXPECT_EQ(device.MasterVolume(), 0.5f);
    EXPECT_TRUE(device.Muted());
    EXPECT_FALSE(device.IsPlaying(*brick)) << "a sound from before Open plays nowhere";
    device.PlayOneShot(*brick, 1.0f);
    EXPECT_EQ(device.VoicesPlaying(), 0) << "the mute reached the mixer";
    device.SetMuted(false);
    const auto late = device.LoadPcm(synth::BuildingJump());
    ASSERT_TRUE(late);
    device.PlayOneShot(*late, 1.0f);
    EXPECT_TRUE(device.IsPlaying(*late));
    EXPECT_FALSE(device.IsPlaying(*brick));
    EXPECT_EQ(device.PlaysStarted(), 3);
    // The real mixer is open underneath: a second one is refused.
    EXPECT_FALSE(MakeDummyMixer());
}

// A loop asked for before Open starts with the mixer.
TEST(DeferredDevice, ALoopAskedForBeforeOpenStartsWithTheMixer) {
    engine::DeferredAudioDevice device(MakeDummyMixer);
    const auto loop = device.LoadPcm(synth::BuildingJump());
    ASSERT_TRUE(loop);
    device.PlayLoop(loop, 0.5f);
    EXPECT_EQ(device.Loop(), loop.get());
    device.Open();
    EXPECT_EQ(device.VoicesPlaying(), 1);
}

// With no sound output the device stays silent but keeps working.
TEST(DeferredDevice, NoBackEndStaysSilent) {
    engine::DeferredAudioDevice device([] { return std::unique_ptr<engine::AudioDevice>(); });
    const auto brick = device.LoadPcm(synth::BrickClick());
    ASSERT_TRUE(brick);
    device.Open();
    device.PlayOneShot(*brick, 1.0f);
    EXPECT_EQ(device.PlaysStarted(), 1);
}

}  // namespace
