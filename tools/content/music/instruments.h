// The song's instruments, synthesised in code: drums from noise and swept sines, the tonal ones
// from band-limited looped waveforms tuned so that note C-4 sounds at 261.63 Hz.
#pragma once

#include "content/music/xm_writer.h"

namespace content::music {

// Instrument numbers as the patterns use them (1-based, as in the file).
enum Instrument : uint8_t {
  kKick = 1,
  kSnare,
  kClosedHat,
  kOpenHat,
  kBass,
  kPad,
  kLead,
  kPluck,
  kInstrumentCount = kPluck,
};

std::vector<XmInstrument> BuildInstruments();

}  // namespace content::music
