// The SDL2_mixer back end. SDL stays inside this file.
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>

#include <fmt/core.h>

#include "engine/audio/audio_internal.h"
#include "engine/platform/sdl_library.h"

namespace engine {
namespace {

// 44.1 kHz stereo, 1024-frame buffers (~23 ms): late enough to be safe on slow phones, early enough that
// a click still lands with the event it belongs to.
constexpr int kRate = 44100;
constexpr int kBufferFrames = 1024;

// Only once CreateMixer has loaded both: nothing below runs before a device is made.
const SdlCalls& SdlLib() { return *Sdl(); }
const MixCalls& MixLib() { return *Mix(); }

int ToMixVolume(float volume) { return static_cast<int>(std::lround(ClampVolume(volume) * MIX_MAX_VOLUME)); }

// The open SDL audio subsystem and mixer. Clips hold it too, so a clip that outlives the device still
// frees its chunk before the mixer closes.
struct MixerSession {
    static inline bool open = false;
    MixerSession() { open = true; }
    ~MixerSession() {
        MixLib().CloseAudio();
        SdlLib().QuitSubSystem(SDL_INIT_AUDIO);
        open = false;
    }
    MixerSession(const MixerSession&) = delete;
    MixerSession& operator=(const MixerSession&) = delete;
};

struct MixerClip final : AudioClip {
    Mix_Chunk* chunk = nullptr;
    std::shared_ptr<MixerSession> session;
    ~MixerClip() override {
        // Halts any voice still playing this chunk, then frees it.
        if (chunk) MixLib().FreeChunk(chunk);
    }
};

class MixerAudioDevice final : public AudioDevice {
 public:
    explicit MixerAudioDevice(std::shared_ptr<MixerSession> session) : session_(std::move(session)) {}
    ~MixerAudioDevice() override { MixLib().HaltChannel(-1); }

    std::shared_ptr<AudioClip> LoadWav(const std::string& path) override {
        std::optional<PcmClip> pcm = ReadWavLogged(path);
        return pcm ? LoadPcm(*pcm) : nullptr;
    }

    std::shared_ptr<AudioClip> LoadPcm(const PcmClip& pcm) override {
        if (!CheckPcm(pcm)) return nullptr;
        // The mixer converts a WAV to its own output format while loading, so hand it one.
        const std::vector<uint8_t> bytes = EncodeWav(pcm);
        SDL_RWops* rw = SdlLib().RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        Mix_Chunk* chunk = rw ? MixLib().LoadWAV_RW(rw, 1) : nullptr;
        if (!chunk) {
            AudioLog(fmt::format("mixer refused a clip: {}", SdlLib().GetError()));
            return nullptr;
        }
        auto clip = std::make_shared<MixerClip>();
        clip->owner = this;
        clip->frames = pcm.Frames();
        clip->sampleRate = pcm.sampleRate;
        clip->chunk = chunk;
        clip->session = session_;
        return clip;
    }

    void PlayOneShot(const AudioClip& clip, float volume) override {
        assert(clip.owner == this && "clip loaded on another device");
        if (clip.owner != this) return;
        if (muted_) {
            ++plays_;
            return;
        }
        // 1. A free voice, else the one that started longest ago (stopped first, so its volume does not
        //    jump mid-sound).
        int voice = FreeVoice();
        if (voice < 0) {
            voice = OldestVoice();
            MixLib().HaltChannel(voice);
        }
        // 2. Volume before start, so the first mixed buffer is already at the right level.
        MixLib().Volume(voice, ToMixVolume(volume));
        if (MixLib().PlayChannel(voice, static_cast<const MixerClip&>(clip).chunk, 0) < 0) {
            if (!playFailureLogged_) AudioLog(fmt::format("cannot start a sound: {}", SdlLib().GetError()));
            playFailureLogged_ = true;
            return;
        }
        // 3. Start order is a counter, not a clock: only the order matters for stealing.
        startedAt_[voice] = ++startCounter_;
        ++plays_;
    }

    void PlayLoop(std::shared_ptr<AudioClip> clip, float volume) override {
        assert(clip && clip->owner == this && "clip loaded on another device");
        if (!clip || clip->owner != this) return;
        loop_ = std::move(clip);
        loopVolume_ = volume;
        if (!muted_) StartLoop();
    }
    void StopLoop() override {
        loop_ = nullptr;
        MixLib().HaltChannel(kLoopVoice);
    }
    const AudioClip* Loop() const override { return loop_.get(); }

    void SetMasterVolume(float volume) override {
        master_ = ClampVolume(volume);
        if (!muted_) MixLib().MasterVolume(ToMixVolume(master_));
    }
    float MasterVolume() const override { return master_; }

    void SetMuted(bool muted) override {
        const bool was = muted_;
        muted_ = muted;
        if (muted) MixLib().HaltChannel(-1);
        MixLib().MasterVolume(muted ? 0 : ToMixVolume(master_));
        if (was && !muted && loop_) StartLoop();
    }
    bool Muted() const override { return muted_; }

    int PlaysStarted() const override { return plays_; }
    int VoicesPlaying() const override { return MixLib().Playing(-1); }
    bool IsPlaying(const AudioClip& clip) const override {
        if (clip.owner != this) return false;
        const Mix_Chunk* chunk = static_cast<const MixerClip&>(clip).chunk;
        for (int v = 0; v < kVoices; ++v) {
            if (MixLib().Playing(v) != 0 && MixLib().GetChunk(v) == chunk) return true;
        }
        return false;
    }

 private:
    // The loop's own voice, after the one-shots'.
    static constexpr int kLoopVoice = kVoices;

    void StartLoop() {
        MixLib().HaltChannel(kLoopVoice);
        MixLib().Volume(kLoopVoice, ToMixVolume(loopVolume_));
        if (MixLib().PlayChannel(kLoopVoice, static_cast<const MixerClip&>(*loop_).chunk, -1) < 0 && !playFailureLogged_) {
            AudioLog(fmt::format("cannot start the loop: {}", SdlLib().GetError()));
            playFailureLogged_ = true;
        }
    }

    int FreeVoice() const {
        for (int v = 0; v < kVoices; ++v) {
            if (MixLib().Playing(v) == 0) return v;
        }
        return -1;
    }

    int OldestVoice() const {
        int oldest = 0;
        for (int v = 1; v < kVoices; ++v) {
            if (startedAt_[v] < startedAt_[oldest]) oldest = v;
        }
        return oldest;
    }

    std::shared_ptr<MixerSession> session_;
    std::shared_ptr<AudioClip> loop_;  // kept alive while it loops
    float loopVolume_ = 1.0f;
    std::array<uint64_t, kVoices> startedAt_{};
    uint64_t startCounter_ = 0;
    int plays_ = 0;
    float master_ = 1.0f;
    bool muted_ = false;
    bool playFailureLogged_ = false;
};

}  // namespace

bool AudioDevice::PrepareMixer() { return Mix() != nullptr; }

std::unique_ptr<AudioDevice> AudioDevice::CreateMixer() {
    // One mixer per process: SDL_mixer's channels are global state. A clip of an earlier device that is
    // still alive keeps that mixer open, so this is refused rather than asserted.
    if (MixerSession::open) {
        AudioLog("a mixer device is already open; no second one");
        return nullptr;
    }
    if (!Mix()) return nullptr;  // the loader said why
    if (SdlLib().InitSubSystem(SDL_INIT_AUDIO) != 0) {
        AudioLog(fmt::format("no audio: {}", SdlLib().GetError()));
        return nullptr;
    }
    if (MixLib().OpenAudioDevice(kRate, AUDIO_S16SYS, 2, kBufferFrames, nullptr, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) != 0) {
        AudioLog(fmt::format("no audio: {}", SdlLib().GetError()));
        SdlLib().QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    auto session = std::make_shared<MixerSession>();
    // The one-shots' voices and the loop's.
    if (MixLib().AllocateChannels(kVoices + 1) != kVoices + 1) {
        AudioLog(fmt::format("no audio: cannot allocate {} voices", kVoices + 1));
        return nullptr;  // the session closes the mixer again
    }
    MixLib().MasterVolume(MIX_MAX_VOLUME);
    return std::make_unique<MixerAudioDevice>(std::move(session));
}

}  // namespace engine
