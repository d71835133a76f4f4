// Included ahead of every vendored Recast/Detour source by third_party/CMakeLists.txt (the sources stay
// unchanged), so that they compute the same bits with every platform's C library:
// - their float sines, cosines and arc tangents (the slope limit, the crowd's sampling pattern, a
//   velocity's heading) come from the engine's portable functions (engine/core/portable_math.h says why);
// - qsort, which sorts the bounding-volume tree's items, is a stable sort: glibc's and musl's put equal
//   items in different orders, which changed the baked mesh's bytes and the order queries visit it in.
#pragma once
#include <math.h>
#include <stdlib.h>
#include <cmath>
#include <cstdlib>

extern "C" float brick_sinf(float x);
extern "C" float brick_cosf(float x);
extern "C" float brick_atan2f(float y, float x);
extern "C" void brick_qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*));

#define sinf(x) brick_sinf(x)
#define cosf(x) brick_cosf(x)
#define atan2f(y, x) brick_atan2f(y, x)
#define qsort(base, count, size, compare) brick_qsort(base, count, size, compare)
