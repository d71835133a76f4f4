// The browser's back end: OpenAL as emscripten implements it over Web Audio. OpenAL stays in this file.
//
// A browser starts its audio suspended until the player touches the page; the first touch, click or key
// resumes it (the sounds before that play nowhere, as on a desktop without speakers).
#include <emscripten.h>

#include <AL/al.h>
#include <AL/alc.h>

#include <array>
#include <cassert>

#include <fmt/core.h>

#include "engine/audio/audio_internal.h"

namespace engine {
namespace {

// A gesture in the page resumes every suspended audio context that OpenAL made.
EM_JS(void, ResumeAudioOnGesture, (), {
    var resume = function() {
        if (typeof AL === 'undefined' || !AL.contexts) return;
        for (var id in AL.contexts) {
            var c = AL.contexts[id];
            if (c && c.audioCtx && c.audioCtx.state === 'suspended') c.audioCtx.resume();
        }
    };
    ['touchend', 'mouseup', 'keydown'].forEach(function(name) {
        document.addEventListener(name, resume, true);
    });
    // For the page's tests: "running" once the player's gesture has let the page play sound.
    Module['brickAudioState'] = function() {
        for (var id in AL.contexts) {
            var c = AL.contexts[id];
            if (c && c.audioCtx) return c.audioCtx.state;
        }
        return 'none';
    };
});

struct AlClip final : AudioClip {
    ALuint buffer = 0;
    ~AlClip() override {
        if (buffer) alDeleteBuffers(1, &buffer);
    }
};

class OpenAlDevice final : public AudioDevice {
public:
    OpenAlDevice(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {
        alGenSources(kVoices, sources_.data());
        alGenSources(1, &loopSource_);
        alSourcei(loopSource_, AL_LOOPING, AL_TRUE);
    }
    ~OpenAlDevice() override {
        for (ALuint s : sources_) alSourceStop(s);
        alDeleteSources(kVoices, sources_.data());
        alSourceStop(loopSource_);
        alDeleteSources(1, &loopSource_);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }

    std::shared_ptr<AudioClip> LoadWav(const std::string& path) override {
        std::optional<PcmClip> pcm = ReadWavLogged(path);
        return pcm ? LoadPcm(*pcm) : nullptr;
    }

    std::shared_ptr<AudioClip> LoadPcm(const PcmClip& pcm) override {
        if (!CheckPcm(pcm)) return nullptr;
        auto clip = std::make_shared<AlClip>();
        alGenBuffers(1, &clip->buffer);
        alBufferData(clip->buffer, pcm.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.samples.data(),
                     ALsizei(pcm.samples.size() * sizeof(int16_t)), ALsizei(pcm.sampleRate));
        if (alGetError() != AL_NO_ERROR) {
            AudioLog("OpenAL refused a clip");
            return nullptr;
        }
        clip->owner = this;
        clip->frames = pcm.Frames();
        clip->sampleRate = pcm.sampleRate;
        return clip;
    }

    void PlayOneShot(const AudioClip& clip, float volume) override {
        assert(clip.owner == this && "clip loaded on another device");
        if (clip.owner != this) return;
        ++plays_;
        if (muted_) return;
        // 1. A free voice, else the one that started longest ago.
        int voice = -1;
        for (int v = 0; v < kVoices && voice < 0; ++v)
            if (!Sounding(sources_[v])) voice = v;
        if (voice < 0) {
            voice = 0;
            for (int v = 1; v < kVoices; ++v)
                if (startedAt_[v] < startedAt_[voice]) voice = v;
        }
        // 2. Stopped, given the clip and its volume, started.
        const ALuint source = sources_[voice];
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, ALint(static_cast<const AlClip&>(clip).buffer));
        alSourcef(source, AL_GAIN, ClampVolume(volume));
        alSourcePlay(source);
        startedAt_[voice] = ++startCounter_;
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
        alSourceStop(loopSource_);
    }
    const AudioClip* Loop() const override { return loop_.get(); }

    void SetMasterVolume(float volume) override {
        master_ = ClampVolume(volume);
        if (!muted_) alListenerf(AL_GAIN, master_);
    }
    float MasterVolume() const override { return master_; }

    void SetMuted(bool muted) override {
        const bool was = muted_;
        muted_ = muted;
        if (muted) {
            for (ALuint s : sources_) alSourceStop(s);
            alSourceStop(loopSource_);
        }
        alListenerf(AL_GAIN, muted ? 0.0f : master_);
        if (was && !muted && loop_) StartLoop();
    }
    bool Muted() const override { return muted_; }
    int PlaysStarted() const override { return plays_; }
    int VoicesPlaying() const override {
        int n = Sounding(loopSource_) ? 1 : 0;
        for (ALuint s : sources_) n += Sounding(s) ? 1 : 0;
        return n;
    }
    bool IsPlaying(const AudioClip& clip) const override {
        if (clip.owner != this) return false;
        const ALint buffer = ALint(static_cast<const AlClip&>(clip).buffer);
        auto plays = [&](ALuint s) {
            ALint b = 0;
            alGetSourcei(s, AL_BUFFER, &b);
            return b == buffer && Sounding(s);
        };
        if (plays(loopSource_)) return true;
        for (ALuint s : sources_)
            if (plays(s)) return true;
        return false;
    }

private:
    static bool Sounding(ALuint source) {
        ALint state = AL_STOPPED;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    }
    void StartLoop() {
        alSourceStop(loopSource_);
        alSourcei(loopSource_, AL_BUFFER, ALint(static_cast<const AlClip&>(*loop_).buffer));
        alSourcef(loopSource_, AL_GAIN, ClampVolume(loopVolume_));
        alSourcePlay(loopSource_);
    }

    ALCdevice* device_;
    ALuint loopSource_ = 0;
    std::shared_ptr<AudioClip> loop_;  // kept alive while it loops
    float loopVolume_ = 1.0f;
    ALCcontext* context_;
    std::array<ALuint, kVoices> sources_{};
    std::array<uint64_t, kVoices> startedAt_{};
    uint64_t startCounter_ = 0;
    int plays_ = 0;
    float master_ = 1.0f;
    bool muted_ = false;
};

}  // namespace

std::unique_ptr<AudioDevice> AudioDevice::CreateOpenAl() {
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        AudioLog("no audio: no OpenAL device (no Web Audio in this browser)");
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context)) {
        AudioLog("no audio: cannot make an OpenAL context");
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    ResumeAudioOnGesture();
    return std::make_unique<OpenAlDevice>(device, context);
}

}  // namespace engine
