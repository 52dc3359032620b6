#include "platform/d3d/frame_blit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/d3d/sdl_display.h"
#include "platform/raster/workers.h"

namespace platform::d3d {
namespace {

// 5-6-5 widened to 8-8-8 by repeating the top bits, as SDL's own conversion does.
inline uint32_t Widen565(uint16_t p) {
  const uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
  return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

inline const uint8_t* RowOf(const display::Frame& frame, int y) {
  return static_cast<const uint8_t*>(frame.pixels) + static_cast<ptrdiff_t>(y) * frame.pitch;
}

// One source row as 32-bit pixels: the frame's own row, or the 16-bit one widened into scratch.
const uint32_t* Row32(const display::Frame& frame, int y, uint32_t* scratch) {
  const uint8_t* row = RowOf(frame, y);
  if (frame.bitsPerPixel == 32) return reinterpret_cast<const uint32_t*>(row);
  const auto* narrow = reinterpret_cast<const uint16_t*>(row);
  for (int x = 0; x < frame.width; ++x) scratch[x] = Widen565(narrow[x]);
  return scratch;
}

// A destination pixel's centre mapped to the source, in 1/256ths: the left (or upper) source
// index and the weight of the next one, clamped at the edges.
struct Tap {
  int index, next;
  uint32_t weight;
};

Tap TapFor(int d, int source, int dest) {
  const int64_t at = ((2 * int64_t{d} + 1) * source * 256) / (2 * int64_t{dest}) - 128;
  if (at <= 0) return {0, 0, 0};
  const int index = static_cast<int>(at >> 8);
  if (index >= source - 1) return {source - 1, source - 1, 0};
  return {index, index + 1, static_cast<uint32_t>(at & 255)};
}

// Channel-wise (a * (256 - f) + b * f) / 256 on the two pairs of channels at once.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t f) {
  const uint32_t g = 256 - f;
  const uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
  const uint32_t ag = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
  return rb | ag;
}

// Rows [rowBegin, rowEnd) of the target: what one worker does.
void BlitRows(const display::Frame& frame, const BlitTarget& target, const SDL_Rect& placed,
              const std::vector<Tap>& columns, int rowBegin, int rowEnd) {
  auto* base = static_cast<uint8_t*>(target.pixels);
  const uint32_t black = target.alpha;
  const bool same = placed.w == frame.width && placed.h == frame.height;
  std::vector<uint32_t> scratch0, scratch1, mixed;
  if (frame.bitsPerPixel == 16) {
    scratch0.resize(static_cast<size_t>(frame.width));
    scratch1.resize(static_cast<size_t>(frame.width));
  }
  if (!same) mixed.resize(static_cast<size_t>(frame.width));
  for (int y = rowBegin; y < rowEnd; ++y) {
    auto* out = reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(y) * target.pitch);
    if (y < placed.y || y >= placed.y + placed.h) {
      std::fill(out, out + target.width, black);
      continue;
    }
    std::fill(out, out + placed.x, black);
    std::fill(out + placed.x + placed.w, out + target.width, black);
    uint32_t* to = out + placed.x;
    if (same) {
      const uint32_t* from = Row32(frame, y - placed.y, scratch0.data());
      for (int x = 0; x < placed.w; ++x) to[x] = from[x] | target.alpha;
      continue;
    }
    // Rows first: the two source rows mixed once, then each column from the mixed row.
    const Tap row = TapFor(y - placed.y, frame.height, placed.h);
    const uint32_t* upper = Row32(frame, row.index, scratch0.data());
    const uint32_t* source = upper;
    if (row.weight != 0) {
      const uint32_t* lower = Row32(frame, row.next, scratch1.data());
      for (int x = 0; x < frame.width; ++x)
        mixed[static_cast<size_t>(x)] = Mix(upper[x], lower[x], row.weight);
      source = mixed.data();
    }
    for (int x = 0; x < placed.w; ++x) {
      const Tap column = columns[static_cast<size_t>(x)];
      to[x] = Mix(source[column.index], source[column.next], column.weight) | target.alpha;
    }
  }
}

}  // namespace

bool BlitKeepingAspect(const display::Frame& frame, const BlitTarget& target) {
  if (frame.pixels == nullptr || (frame.bitsPerPixel != 16 && frame.bitsPerPixel != 32)) {
    return false;
  }
  if (target.pixels == nullptr || target.width <= 0 || target.height <= 0) return false;
  if (frame.width <= 0 || frame.height <= 0) return false;
  const SDL_Rect placed = FitKeepingAspect(frame.width, frame.height, target.width, target.height);
  std::vector<Tap> columns;
  if (placed.w != frame.width || placed.h != frame.height) {
    columns.resize(static_cast<size_t>(placed.w));
    for (int x = 0; x < placed.w; ++x) {
      columns[static_cast<size_t>(x)] = TapFor(x, frame.width, placed.w);
    }
  }
  // Bands of rows large enough that a hand-off costs little beside the copy.
  constexpr int kBandRows = 32;
  const int bands = (target.height + kBandRows - 1) / kBandRows;
  raster::ParallelFor(bands, [&](int band) {
    const int begin = band * kBandRows;
    BlitRows(frame, target, placed, columns, begin, std::min(begin + kBandRows, target.height));
  });
  return true;
}

}  // namespace platform::d3d
