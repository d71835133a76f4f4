#include "engine/platform/sdl_library.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "engine/core/log.h"

namespace engine {
namespace {

// The run-time names Debian's packages give them (the names the link would have recorded).
constexpr const char* kSdlFile = "libSDL2-2.0.so.0";
constexpr const char* kMixFile = "libSDL2_mixer-2.0.so.0";

void* Open(const char* file) {
    // Where an executable links SDL itself (a test that puts events into SDL's queue), this hands back
    // the copy already loaded, so both see one SDL.
    void* lib = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!lib) Log("[platform] cannot load {}: {}", file, dlerror());
    return lib;
}

// Binds the calls of an opened library, keeping the names of those it lacks for one log line.
class Binder {
public:
    Binder(void* lib, const char* file) : lib_(lib), file_(file) {}

    // Sets a call from dlsym's void*: a pointer to a function from a pointer to an object, as POSIX allows.
    template <typename Fn>
    void operator()(const char* name, Fn& call) {
        void* found = dlsym(lib_, name);
        if (!found) {
            missing_ += (missing_.empty() ? "" : ", ") + std::string(name);
            return;
        }
        static_assert(sizeof(Fn) == sizeof(void*));
        std::memcpy(&call, &found, sizeof call);
    }

    // Whether every call was found; if not, the line that says which were not, and the library closed.
    bool AllFound() const {
        if (missing_.empty()) return true;
        Log("[platform] {} has no {}", file_, missing_);
        dlclose(lib_);
        return false;
    }

private:
    void* lib_;
    const char* file_;
    std::string missing_;
};

// Opens `file` and binds its calls into `calls` (bindAll names them to the binder).
template <typename Calls, typename BindAll>
const Calls* Load(const char* file, Calls& calls, BindAll bindAll) {
    void* lib = Open(file);
    if (!lib) return nullptr;
    Binder bind(lib, file);
    bindAll(bind);
    return bind.AllFound() ? &calls : nullptr;
}

const MixCalls* LoadMix() {
    static MixCalls calls;
    if (!Sdl()) return nullptr;
    return Load(kMixFile, calls, [](Binder& bind) {
#define BRICK_MIX_BIND(name) bind("Mix_" #name, calls.name);
        BRICK_MIX_CALLS(BRICK_MIX_BIND)
#undef BRICK_MIX_BIND
    });
}

}  // namespace

const SdlCalls* LoadSdl(const char* file, SdlCalls& calls) {
    return Load(file, calls, [&calls](Binder& bind) {
#define BRICK_SDL_BIND(name) bind("SDL_" #name, calls.name);
        BRICK_SDL_CALLS(BRICK_SDL_BIND)
#undef BRICK_SDL_BIND
    });
}

const SdlCalls* Sdl() {
    static SdlCalls calls;
    static const SdlCalls* const loaded = LoadSdl(kSdlFile, calls);
    return loaded;
}

const MixCalls* Mix() {
    static const MixCalls* const calls = LoadMix();
    return calls;
}

}  // namespace engine
