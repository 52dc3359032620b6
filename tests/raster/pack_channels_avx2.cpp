// Built with AVX2 (see CMakeLists.txt) and called only where the processor reports it: the 8-wide
// packing of a step's diffuse channels, for pack_channels_test.cpp.
#include "raster/pack_channels_avx2.h"

#include "platform/raster/span_simd.h"

namespace raster::testing {

void PackChannels8(const float* r, const float* g, const float* b, const float* a, uint32_t* out) {
  using F = simd::Lanes<8>::F;
  F vr, vg, vb, va;
  for (int k = 0; k < 8; ++k) {
    vr[k] = r[k];
    vg[k] = g[k];
    vb[k] = b[k];
    va[k] = a[k];
  }
  const simd::Lanes<8>::U packed = simd::PackChannels<8>(vr, vg, vb, va);
  for (int k = 0; k < 8; ++k) out[k] = packed[k];
}

}  // namespace raster::testing
