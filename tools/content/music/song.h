// The demo's music, "Kesdemo.xm": a synthesised demo-scene tune in A minor, 125 BPM, speed 6, with
// the sync commands that drive the picture.
#pragma once

#include <cstdint>
#include <vector>

namespace content::music {

// The module's bytes; the same every time (no clock, no C library random numbers).
std::vector<uint8_t> BuildSong();

}  // namespace content::music
