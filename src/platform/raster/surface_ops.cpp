#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/raster/draw_queue.h"
#include "platform/raster/pixel.h"
#include "platform/raster/workers.h"

namespace raster {
namespace {

// Runs rows(y0, y1) over [y1, y2) in blocks of rows on the workers; every row is written by one
// block alone.
template <typename Rows>
void ForRowBlocks(int64_t first, int64_t end, const Rows& rows) {
  constexpr int64_t kBlock = 16;
  const int64_t blocks = (end - first + kBlock - 1) / kBlock;
  ParallelFor(static_cast<int>(blocks), [&](int b) {
    const int64_t y0 = first + b * kBlock;
    rows(y0, std::min(end, y0 + kBlock));
  });
}

// One row of a stretching copy: destination column i takes the pixel at byte offset columns[i].
template <size_t kBytes>
void CopyColumns(uint8_t* destRow, const uint8_t* srcRow, const std::vector<int64_t>& columns) {
  for (size_t i = 0; i < columns.size(); ++i) {
    std::memcpy(destRow + i * kBytes, srcRow + columns[i], kBytes);
  }
}

// A stretch of destination columns whose source columns follow one another: one copy.
struct ColumnRun {
  int64_t dest, source, bytes;
};

// The runs of a row, or none when they would be short (a shrinking copy has runs of one pixel,
// where copying pixel by pixel is the faster way).
std::vector<ColumnRun> RunsOf(const std::vector<int64_t>& columns, size_t bpp) {
  std::vector<ColumnRun> runs;
  for (size_t i = 0; i < columns.size(); ++i) {
    const int64_t dest = static_cast<int64_t>(i * bpp);
    if (!runs.empty() && runs.back().source + runs.back().bytes == columns[i]) {
      runs.back().bytes += static_cast<int64_t>(bpp);
    } else {
      runs.push_back({dest, columns[i], static_cast<int64_t>(bpp)});
    }
    if (runs.size() * 8 > columns.size()) return {};
  }
  return runs;
}

}  // namespace

void ClearRows(const ClearRect& c, int64_t from, int64_t to) {
  const Target& target = c.target;
  const bool wide = target.format == PixelFormat::X8R8G8B8;
  const uint16_t narrow = Pack565(Unpack(c.color), NoDither().t[0][0]);
  const int64_t width = c.x2 - c.x1;
  for (int64_t y = from; y < to; ++y) {
    if (c.clearColor && target.color) {
      uint8_t* row = target.color + y * target.colorPitch;
      if (wide) {
        std::fill_n(reinterpret_cast<uint32_t*>(row) + c.x1, width, c.color);
      } else {
        std::fill_n(reinterpret_cast<uint16_t*>(row) + c.x1, width, narrow);
      }
    }
    if (c.clearDepth && target.depth) {
      std::fill_n(target.depth + y * target.depthPitch + c.x1, width, c.z);
    }
  }
}

void Clear(const Target& target, int x1, int y1, int x2, int y2, bool clearColor, uint32_t color,
           bool clearDepth, float z) {
  const ClearRect clear{target,
                        std::max(x1, 0),
                        std::max(y1, 0),
                        std::min(x2, target.width),
                        std::min(y2, target.height),
                        clearColor,
                        color,
                        clearDepth,
                        z};
  if (clear.x1 >= clear.x2 || clear.y1 >= clear.y2) return;
  // With workers the clear takes its place in the queue, band by band, behind the draws before it.
  if (QueueClear(clear)) return;
  Finish();
  ForRowBlocks(clear.y1, clear.y2, [&](int64_t from, int64_t to) { ClearRows(clear, from, to); });
}

// Each destination pixel takes the source pixel under its centre mapped into the source rectangle:
// source = srcX1 + floor((i + 0.5) * srcWidth / destWidth), computed exactly in integers.
void StretchCopy(uint8_t* dest, int destPitch, int destX1, int destY1, int destX2, int destY2,
                 const uint8_t* source, int sourcePitch, int srcX1, int srcY1, int srcX2, int srcY2,
                 int bytesPerPixel) {
  const int64_t dw = destX2 - destX1, dh = destY2 - destY1;
  const int64_t sw = srcX2 - srcX1, sh = srcY2 - srcY1;
  if (!dest || !source || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  if (bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 4) return;
  Finish();  // either surface may be a target of queued draws
  const size_t bpp = static_cast<size_t>(bytesPerPixel);
  // The source column of every destination column, worked out once rather than once a row.
  std::vector<int64_t> columns;
  if (sw != dw) {
    columns.resize(static_cast<size_t>(dw));
    for (int64_t i = 0; i < dw; ++i) {
      columns[static_cast<size_t>(i)] =
          (srcX1 + (2 * i + 1) * sw / (2 * dw)) * static_cast<int64_t>(bpp);
    }
  }
  // Rows may overlap only when source and destination are one buffer; then they go in order, and
  // pixel by pixel, as a copy of the runs would read what it had written.
  const auto at = [](const uint8_t* p) { return reinterpret_cast<uintptr_t>(p); };
  const bool separate = at(source + int64_t{srcY2} * sourcePitch) <= at(dest) ||
                        at(dest + int64_t{destY2} * destPitch) <= at(source);
  const std::vector<ColumnRun> runs = separate ? RunsOf(columns, bpp) : std::vector<ColumnRun>{};
  const size_t rowBytes = static_cast<size_t>(dw) * bpp;
  auto rows = [&](int64_t from, int64_t to) {
    int64_t lastSy = -1;
    const uint8_t* lastRow = nullptr;
    for (int64_t j = from; j < to; ++j) {
      const int64_t sy = srcY1 + (2 * j + 1) * sh / (2 * dh);
      const uint8_t* srcRow = source + sy * sourcePitch;
      uint8_t* destRow = dest + (destY1 + j) * destPitch + destX1 * static_cast<int64_t>(bpp);
      if (separate && sy == lastSy) {
        // A zoom repeats source rows: the row just made is this one too.
        std::memcpy(destRow, lastRow, rowBytes);
        continue;
      }
      lastSy = sy;
      lastRow = destRow;
      if (sw == dw) {
        std::memmove(destRow, srcRow + srcX1 * static_cast<int64_t>(bpp), rowBytes);
        continue;
      }
      if (!runs.empty()) {
        for (const ColumnRun& run : runs) {
          std::memcpy(destRow + run.dest, srcRow + run.source, static_cast<size_t>(run.bytes));
        }
        continue;
      }
      switch (bpp) {
        case 4:
          CopyColumns<4>(destRow, srcRow, columns);
          break;
        case 2:
          CopyColumns<2>(destRow, srcRow, columns);
          break;
        default:
          CopyColumns<1>(destRow, srcRow, columns);
          break;
      }
    }
  };
  if (separate) {
    ForRowBlocks(0, dh, rows);
  } else {
    rows(0, dh);
  }
}

}  // namespace raster
