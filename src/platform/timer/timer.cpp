#include "platform/timer/timer.h"

#include "platform/clock/clock.h"

MMRESULT timeSetEvent(UINT delayMs, UINT resolutionMs, LPTIMECALLBACK callback, DWORD_PTR user,
                      UINT flags) {
  // Our clock is exact to well below a millisecond, so every resolution is met.
  (void)resolutionMs;
  if (callback == nullptr) return 0;
  const bool periodic = (flags & TIME_PERIODIC) != 0;
  return platform::clock::AddTimer(
      delayMs, periodic, [callback, user](uint32_t timerId) { callback(timerId, 0, user, 0, 0); });
}

MMRESULT timeKillEvent(UINT timerId) {
  return platform::clock::KillTimer(timerId) ? TIMERR_NOERROR : MMSYSERR_INVALPARAM;
}

DWORD timeGetTime() { return platform::clock::NowMs(); }
