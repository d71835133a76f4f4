// A stand-in for SDL2 that the loader can open: every call the back end binds, as an empty function
// under SDL's own name, and nothing behind them (they are never called). Its link script hides one
// of them, as an SDL older than the calls the game needs would lack it.
#include "engine/platform/sdl_library.h"

// Named by their symbols, so SDL's own declarations in the header stay apart from these.
#define BRICK_SDL_STUB(name)                                  \
    extern "C" void BrickStub_##name() __asm__("SDL_" #name); \
    extern "C" void BrickStub_##name() {}
BRICK_SDL_CALLS(BRICK_SDL_STUB)
#undef BRICK_SDL_STUB
