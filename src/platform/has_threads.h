// Whether this build may start threads. Every native build may; so may the browser build for
// cross-origin isolated pages. The browser build for other pages has none: the program runs on the
// page's own thread, and what a thread would do (the timers, the sound following the clock, the
// workers' share of a loop) is done by the program's own thread or between its waits.
#pragma once

namespace platform {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kHasThreads = false;
#else
inline constexpr bool kHasThreads = true;
#endif

}  // namespace platform
