#pragma once
// What one of the toolchains we build with lacks, filled in here and nowhere else. The web build's
// clang 14 with libc++ 13 has coroutines only as the Coroutines TS, in <experimental/coroutine>; the
// names the code uses are brought into std, where C++20 puts them. (libc++ 13 also has no floating-point
// std::to_chars: engine/core/format.h has the one float-to-text function, built on fmt.)
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
