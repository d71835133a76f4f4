// Included ahead of every vendored Recast/Detour source by third_party/CMakeLists.txt (the sources stay
// unchanged): their float sines, cosines and arc tangents (the slope limit, the crowd's sampling
// pattern, a velocity's heading) come from the engine's portable functions, so an agent walks the same
// path with every platform's C library (engine/core/portable_math.h says why).
#pragma once
#include <math.h>
#include <cmath>

extern "C" float brick_sinf(float x);
extern "C" float brick_cosf(float x);
extern "C" float brick_atan2f(float y, float x);

#define sinf(x) brick_sinf(x)
#define cosf(x) brick_cosf(x)
#define atan2f(y, x) brick_atan2f(y, x)
