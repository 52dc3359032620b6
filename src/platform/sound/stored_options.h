// The options a program sets before the sound starts (mixing rate, output mode, buffer length,
// filter), kept and checked the same way whatever plays the music: natively over SDL's audio, in a
// page through its worklet. Each library holds them in its own state (atomics natively, plain
// fields under the page's lock), so these take the state as it is.
#pragma once

#include "platform/sound/midas.h"

namespace platform::sound {

inline constexpr DWORD kMinMixRate = 8000, kMaxMixRate = 192000;
inline constexpr DWORD kMinBufferMs = 10, kMaxBufferMs = 1000;

// MIDASsetOption's rule: FALSE for an unknown option or a value out of its range, which then keeps
// the value before.
template <typename State>
BOOL StoreOption(State& s, int option, DWORD value) {
  switch (option) {
    case MIDAS_OPTION_MIXRATE:
      if (value < kMinMixRate || value > kMaxMixRate) return FALSE;
      s.mixRate = value;
      return TRUE;
    case MIDAS_OPTION_OUTPUTMODE:
      // Both mix 16-bit stereo; other modes are kept for the set-up dialog but play the same.
      s.outputMode = value;
      return TRUE;
    case MIDAS_OPTION_MIXBUFLEN:
      if (value < kMinBufferMs || value > kMaxBufferMs) return FALSE;
      s.bufferMs = value;
      return TRUE;
    case MIDAS_OPTION_FILTERMODE:
      s.filterMode = value;
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace platform::sound
