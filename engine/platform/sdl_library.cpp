#include "engine/platform/sdl_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace engine {
namespace {

// The run-time names Debian's packages give them (the names the link would have recorded).
constexpr const char* kSdlFile = "libSDL2-2.0.so.0";
constexpr const char* kMixFile = "libSDL2_mixer-2.0.so.0";

void* Open(const char* file) {
    // Where an executable links SDL itself (a test that puts events into SDL's queue), this hands back
    // the copy already loaded, so both see one SDL.
    void* lib = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!lib) std::fprintf(stderr, "[platform] cannot load %s: %s\n", file, dlerror());
    return lib;
}

// Sets a call from dlsym's void*: a pointer to a function from a pointer to an object, as POSIX allows.
template <typename Fn>
bool Bind(void* lib, const char* file, const char* name, Fn& call) {
    void* found = dlsym(lib, name);
    if (!found) {
        std::fprintf(stderr, "[platform] %s has no %s\n", file, name);
        return false;
    }
    static_assert(sizeof(Fn) == sizeof(void*));
    std::memcpy(&call, &found, sizeof call);
    return true;
}

const SdlCalls* LoadSdl() {
    static SdlCalls calls;
    void* lib = Open(kSdlFile);
    if (!lib) return nullptr;
    bool all = true;
#define BRICK_SDL_BIND(name) all = Bind(lib, kSdlFile, "SDL_" #name, calls.name) && all;
    BRICK_SDL_CALLS(BRICK_SDL_BIND)
#undef BRICK_SDL_BIND
    return all ? &calls : nullptr;
}

const MixCalls* LoadMix() {
    static MixCalls calls;
    if (!Sdl()) return nullptr;
    void* lib = Open(kMixFile);
    if (!lib) return nullptr;
    bool all = true;
#define BRICK_MIX_BIND(name) all = Bind(lib, kMixFile, "Mix_" #name, calls.name) && all;
    BRICK_MIX_CALLS(BRICK_MIX_BIND)
#undef BRICK_MIX_BIND
    return all ? &calls : nullptr;
}

}  // namespace

const SdlCalls* Sdl() {
    static const SdlCalls* const calls = LoadSdl();
    return calls;
}

const MixCalls* Mix() {
    static const MixCalls* const calls = LoadMix();
    return calls;
}

}  // namespace engine
