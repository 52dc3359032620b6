// Bounds shared by the trace writer and the replayer.
#pragma once

namespace platform::capture {

inline constexpr int kTraceVersion = 1;
inline constexpr int kMaxTraceSurfaceSize = 4096;  // target and textures, each side
inline constexpr int kPaletteEntries = 256;
// Larger batches are refused by the device, so a trace never holds one.
inline constexpr unsigned kMaxTraceBatch = 1u << 20;

}  // namespace platform::capture
