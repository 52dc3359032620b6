#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/raster/pixel.h"
#include "platform/raster/workers.h"

namespace raster {

int BytesPerPixel(PixelFormat format) {
  switch (format) {
    case PixelFormat::P8:
      return 1;
    case PixelFormat::X8R8G8B8:
      return 4;
    default:
      return 2;
  }
}
namespace {

uint32_t Decode(PixelFormat format, uint32_t p) {
  switch (format) {
    case PixelFormat::X1R5G5B5:
    case PixelFormat::A1R5G5B5: {
      const uint32_t a = format == PixelFormat::X1R5G5B5 || (p & 0x8000) ? 255u : 0u;
      return (a << 24) | (static_cast<uint32_t>(Expand5((p >> 10) & 0x1F)) << 16) |
             (static_cast<uint32_t>(Expand5((p >> 5) & 0x1F)) << 8) |
             static_cast<uint32_t>(Expand5(p & 0x1F));
    }
    case PixelFormat::R5G6B5:
      return Read565(static_cast<uint16_t>(p));
    case PixelFormat::A4R4G4B4: {
      auto e = [](uint32_t v) { return (v << 4) | v; };
      return (e((p >> 12) & 0xF) << 24) | (e((p >> 8) & 0xF) << 16) | (e((p >> 4) & 0xF) << 8) |
             e(p & 0xF);
    }
    default:
      return 0xFFFFFFFFu;
  }
}

struct Tables {
  std::array<std::vector<uint32_t>, 4> tables;
  Tables() {
    for (int f = 0; f < 4; ++f) {
      tables[f].resize(65536);
      for (uint32_t p = 0; p < 65536; ++p) tables[f][p] = Decode(static_cast<PixelFormat>(f), p);
    }
  }
};

}  // namespace

const uint32_t* TexelTable(PixelFormat format) {
  static const Tables tables;  // thread-safe one-time build
  const int index = static_cast<int>(format);
  return index < 4 ? tables.tables[index].data() : nullptr;
}

const DitherTable& OrderedDither() {
  // Bayer 4x4 ranks b become thresholds (2b + 1) * 255 / 32, centred in their sixteenths.
  static const DitherTable table = [] {
    static constexpr int kRank[4][4] = {
        {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    DitherTable t{};
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) t.t[y][x] = (2 * kRank[y][x] + 1) * 255 / 32;
    return t;
  }();
  return table;
}

const DitherTable& NoDither() {
  static const DitherTable table = [] {
    DitherTable t{};
    for (auto& row : t.t)
      for (int& v : row) v = 127;
    return t;
  }();
  return table;
}

}  // namespace raster

namespace raster {

void ExpandTexels(const Texture& t, std::vector<uint32_t>& out) {
  out.resize(static_cast<size_t>(t.width) * static_cast<size_t>(t.height));
  const bool eight = t.format == PixelFormat::P8;
  const uint32_t* lookup = eight ? t.palette : TexelTable(t.format);
  if (!lookup || !t.pixels) {
    std::fill(out.begin(), out.end(), 0xFFFFFFFFu);
    return;
  }
  const auto expandRows = [&](int from, int to) {
    for (int y = from; y < to; ++y) {
      const uint8_t* row = t.pixels + static_cast<ptrdiff_t>(y) * t.pitch;
      uint32_t* dest = out.data() + static_cast<size_t>(y) * static_cast<size_t>(t.width);
      for (int x = 0; x < t.width; ++x) {
        if (eight) {
          dest[x] = lookup[row[x]] | 0xFF000000u;  // P8 has no alpha of its own
        } else {
          uint16_t p;
          std::memcpy(&p, row + 2 * x, 2);
          dest[x] = lookup[p];
        }
      }
    }
  };
  // A texture written every frame (the ray tracer's picture) is decoded again before its next
  // draw, often while the workers are idle: large ones are split among them, beside any drawing
  // still going on (which reads no texel of this one: they were dropped when it was locked).
  constexpr int kTexelsPerJob = 16384;
  const int rowsPerJob = std::max(1, kTexelsPerJob / std::max(1, t.width));
  const int jobs = (t.height + rowsPerJob - 1) / rowsPerJob;
  if (jobs < 2) {
    expandRows(0, t.height);
    return;
  }
  ParallelForBeside(jobs, [&](int job) {
    expandRows(job * rowsPerJob, std::min(t.height, (job + 1) * rowsPerJob));
  });
}

}  // namespace raster
