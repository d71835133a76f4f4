#pragma once
// Sound effects: one device per process, clips loaded once, fire-and-forget one-shots that overlap.
// Back ends behind one interface: SDL2_mixer for the desktop game, OpenAL for the browser, and a null one
// for headless runs and tests, which plays nothing but accepts and counts exactly what the others would.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/wav.h"

namespace engine {

// Opaque; made by a device and only playable on the device that made it. Resources register and look
// clips up by name as they are (engine::Resources needs no complete type), so callers need nothing more.
struct AudioClip;

// Length of a clip in seconds, whichever device loaded it.
double ClipSeconds(const AudioClip& clip);

class AudioDevice {
 public:
    // Enough voices that a burst of dozens of one-shots within a second is heard in full.
    static constexpr int kVoices = 48;

    // SDL2_mixer on the default output (SDL_AUDIODRIVER=dummy works without hardware). Null, with one
    // log line, when there is no audio device or one is already open in this process (a clip keeps
    // its device's mixer open until the clip is gone).
    static std::unique_ptr<AudioDevice> CreateMixer();
    // Loads the libraries CreateMixer runs on and opens nothing, from any thread, so that opening the
    // mixer later costs only the probe of the outputs. False, with one log line, where they are missing.
    static bool PrepareMixer();
    // The web build's output: OpenAL over the browser's Web Audio, silent until the player's first
    // touch, click or key lets the page play sound. Null, with one log line, without Web Audio.
    static std::unique_ptr<AudioDevice> CreateOpenAl();
    // Headless: plays nothing, validates clips the same way, counts plays.
    static std::unique_ptr<AudioDevice> CreateNull();

    virtual ~AudioDevice() = default;

    // Null with one log line when the file is missing or not a PCM WAV (8/16 bit, mono/stereo).
    virtual std::shared_ptr<AudioClip> LoadWav(const std::string& path) = 0;
    // The same from samples made in code. Null with one log line when the clip is empty or malformed.
    virtual std::shared_ptr<AudioClip> LoadPcm(const PcmClip& pcm) = 0;

    // Starts the clip on a free voice at volume 0..1, over whatever is already playing. With every
    // voice busy it takes over the one that started longest ago rather than dropping the new sound.
    virtual void PlayOneShot(const AudioClip& clip, float volume) = 0;

    // One clip played over and over on a voice of its own, apart from the one-shots' voices (which it
    // never takes from), at volume 0..1: a background loop. A new one replaces the one playing; muting
    // silences it and unmuting picks it up again from its start. The null device only remembers it.
    virtual void PlayLoop(std::shared_ptr<AudioClip> clip, float volume) = 0;
    virtual void StopLoop() = 0;
    // The clip the loop plays, null when none is asked for (muted or not).
    virtual const AudioClip* Loop() const = 0;

    // Master volume 0..1 scales every voice, playing ones included.
    virtual void SetMasterVolume(float volume) = 0;
    virtual float MasterVolume() const = 0;
    // Muting silences what is playing and starts nothing new, but still counts plays so headless checks
    // and the game see the same numbers with sound off.
    virtual void SetMuted(bool muted) = 0;
    virtual bool Muted() const = 0;

    // One-shots started since the device was made.
    virtual int PlaysStarted() const = 0;
    // What is sounding now: the voices busy, and whether one of them plays this clip. A device that
    // sounds nothing (the null one) keeps these at 0 and false.
    virtual int VoicesPlaying() const { return 0; }
    virtual bool IsPlaying(const AudioClip& /*clip*/) const { return false; }
};

struct DeferredClip;

// A device that answers at once and opens its back end only on Open(), so probing the sound output
// (~100 ms on a machine without a sound server) waits until the first frame is on screen. Clips loaded
// before are kept as samples and handed to the back end on Open(); sounds started before play nowhere
// but are counted. Volume and mute carry over. Without a back end (the opener gives null) it stays silent.
class DeferredAudioDevice final : public AudioDevice {
 public:
    using Opener = std::function<std::unique_ptr<AudioDevice>()>;
    explicit DeferredAudioDevice(Opener opener);
    ~DeferredAudioDevice() override;

    // Opens the back end (once; later calls do nothing).
    void Open();
    bool IsOpen() const { return opened_; }

    std::shared_ptr<AudioClip> LoadWav(const std::string& path) override;
    std::shared_ptr<AudioClip> LoadPcm(const PcmClip& pcm) override;
    void PlayOneShot(const AudioClip& clip, float volume) override;
    void PlayLoop(std::shared_ptr<AudioClip> clip, float volume) override;
    void StopLoop() override;
    const AudioClip* Loop() const override { return loop_.get(); }
    void SetMasterVolume(float volume) override;
    float MasterVolume() const override { return master_; }
    void SetMuted(bool muted) override;
    bool Muted() const override { return muted_; }
    int PlaysStarted() const override;
    int VoicesPlaying() const override;
    bool IsPlaying(const AudioClip& clip) const override;

 private:
    Opener opener_;
    std::unique_ptr<AudioDevice> inner_;
    std::vector<std::weak_ptr<DeferredClip>> waiting_;  // loaded before Open
    bool opened_ = false;
    int playsBeforeOpen_ = 0;
    float master_ = 1.0f;
    bool muted_ = false;
    std::shared_ptr<AudioClip> loop_;  // asked for before or after Open (kept alive while it loops)
    float loopVolume_ = 1.0f;
};

// What a scene behaviour holds: a clip and its volume on a device. Without a device or a clip it plays
// nothing, so scenes built without sound need no special case.
class AudioSource {
 public:
    AudioSource() = default;
    explicit AudioSource(AudioDevice* device, std::shared_ptr<AudioClip> clip = nullptr, float volume = 1.0f);

    void SetDevice(AudioDevice* device) { device_ = device; }
    AudioDevice* Device() const { return device_; }
    void SetClip(std::shared_ptr<AudioClip> clip) { clip_ = std::move(clip); }
    const std::shared_ptr<AudioClip>& Clip() const { return clip_; }
    void SetVolume(float volume);
    float Volume() const { return volume_; }

    // Plays the current clip at Volume() * volumeScale; false when there is nothing to play it on.
    bool PlayOneShot(float volumeScale = 1.0f) const;

 private:
    AudioDevice* device_ = nullptr;
    std::shared_ptr<AudioClip> clip_;
    float volume_ = 1.0f;
};

}  // namespace engine
