#pragma once
// SDL2 and SDL2_mixer, opened the first time a window or the sound output is asked for, not linked.
// Linked, the two and the hundred-odd libraries they pull in (X11, Wayland, PulseAudio, FluidSynth,
// GLib, ...) were loaded and relocated at every start: more than half of a headless start, which uses
// none of them. Only the desktop back end's files include this header (it brings SDL's).
//
// Each call the back end makes is a field of the same name without its prefix: Sdl()->PollEvent(&e).
#include <SDL.h>
#include <SDL_mixer.h>

// The calls the window and the mixer make. A call missing from the library fails the whole load.
#define BRICK_SDL_CALLS(X)                                                                                  \
    X(InitSubSystem) X(QuitSubSystem) X(GetError) X(SetHint) X(GetHint) X(GetCurrentVideoDriver)             \
    X(CreateWindow) X(DestroyWindow) X(GetWindowSize) X(GetWindowFlags) X(GL_SetAttribute)                  \
    X(GL_CreateContext) X(GL_DeleteContext) X(GL_MakeCurrent) X(GL_SetSwapInterval) X(GL_SwapWindow)        \
    X(GL_GetDrawableSize) X(PollEvent) X(WaitEventTimeout) X(GetPerformanceCounter)                         \
    X(GetPerformanceFrequency) X(RWFromConstMem)
#define BRICK_MIX_CALLS(X)                                                                                  \
    X(OpenAudioDevice) X(CloseAudio) X(AllocateChannels) X(MasterVolume) X(Volume) X(PlayChannel)           \
    X(HaltChannel) X(Playing) X(GetChunk) X(LoadWAV_RW) X(FreeChunk)

namespace engine {

struct SdlCalls {
#define BRICK_SDL_FIELD(name) decltype(&::SDL_##name) name = nullptr;
    BRICK_SDL_CALLS(BRICK_SDL_FIELD)
#undef BRICK_SDL_FIELD
};

struct MixCalls {
#define BRICK_MIX_FIELD(name) decltype(&::Mix_##name) name = nullptr;
    BRICK_MIX_CALLS(BRICK_MIX_FIELD)
#undef BRICK_MIX_FIELD
};

// Opened once for the process (from any thread) and never closed. Null, with one log line the first
// time, where the library cannot be opened or lacks one of the calls.
const SdlCalls* Sdl();
// What Sdl() does once with the system's SDL, for any file (a test gives it one that lacks calls):
// opens `file` and binds every call into `calls`; `calls` once all are bound, else null with one log
// line (the file cannot be opened, or the calls it lacks), and the file closed again.
const SdlCalls* LoadSdl(const char* file, SdlCalls& calls);
// SDL2_mixer; opens SDL too, which it runs on.
const MixCalls* Mix();

}  // namespace engine
