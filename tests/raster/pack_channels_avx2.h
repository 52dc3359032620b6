#pragma once

#include <cstdint>

namespace raster::testing {

// Eight pixels packed from four channels' values by the 8-wide routines' packing.
void PackChannels8(const float* r, const float* g, const float* b, const float* a, uint32_t* out);

}  // namespace raster::testing
