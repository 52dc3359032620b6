/*
 * Turns the text of a frame trace into a picture and timings by drawing it through a device
 * backend. ReplayTraceFile reads the file and passes its text to ReplayTraceText, which picks a
 * backend, parses the whole trace and only then lets a TracePlayer draw. The player builds its
 * surfaces and textures once; Run refills the colour and depth buffers before each repeat and
 * sends the calls in order to the Play overload for their type. Failures come back in the result's
 * error text.
 */
#include "platform/capture/trace_replay.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <variant>
#include <vector>

#include "platform/capture/trace_parse.h"
#include "platform/d3d/backend.h"
#include "platform/d3d/hardware_draw.h"
#include "platform/d3d/palette.h"
#include "platform/d3d/surface.h"
#include "platform/raster/raster.h"

namespace platform::capture {
namespace {

namespace d3d = platform::d3d;

// Gives up the owner's reference through Release instead of deleting the surface.
struct Released {
  void operator()(d3d::Surface* surface) const { surface->Release(); }
};
using SurfacePtr = std::unique_ptr<d3d::Surface, Released>;

// Copies rows of `bytesPerRow` from tightly packed pixels into a surface's padded rows.
void CopyRows(const uint8_t* from, int bytesPerRow, int rows, d3d::Surface& to) {
  uint8_t* out = to.Pixels();
  for (int y = 0; y < rows; ++y) {
    // The two strides differ: with 6 bytes per row and a pitch of 8, row 2 is read at offset 12
    // and written at 16. Widening y first keeps the product out of int.
    std::memcpy(out + static_cast<ptrdiff_t>(y) * to.Pitch(),
                from + static_cast<ptrdiff_t>(y) * bytesPerRow, static_cast<size_t>(bytesPerRow));
  }
}

// Draws a parsed trace through a backend of the device, into surfaces of the device's own, as
// often as asked.
class TracePlayer {
 public:
  // Keeps references to the trace and the backend, so both must outlive the player.
  TracePlayer(const ParsedTrace& trace, d3d::Backend& backend) : trace_(trace), backend_(backend) {
    const int w = trace.width, h = trace.height;
    front_.reset(new d3d::Surface(d3d::Surface::Role::kPlain, w, h, trace.format, 0, nullptr));
    back_.reset(new d3d::Surface(d3d::Surface::Role::kPlain, w, h, trace.format, 0, nullptr));
    // The depth format is fixed at 32 bits rather than taken from the trace; Run fills the surface
    // with one float per pixel.
    DDPIXELFORMAT depthFormat{};
    depthFormat.size = sizeof(DDPIXELFORMAT);
    depthFormat.flags = DDPF_ZBUFFER;
    depthFormat.rgbBitCount = 32;
    depth_.reset(new d3d::Surface(w, h, depthFormat, DDSCAPS_ZBUFFER));
    // Clear and Draw are handed only the back buffer, so the depth buffer has to be reachable
    // through it.
    back_->AttachDepth(depth_.get());
    for (const ReplayTexture& t : trace.textures) {
      textures_.emplace_back(new d3d::Surface(d3d::Surface::Role::kTexture, t.width, t.height,
                                              t.format, DDSCAPS_TEXTURE, nullptr));
      d3d::Surface& surface = *textures_.back();
      CopyRows(t.pixels.data(), t.width * raster::BytesPerPixel(t.format), t.height, surface);
      if (t.format != raster::PixelFormat::P8) continue;
      PALETTEENTRY entries[kPaletteEntries];
      for (int i = 0; i < kPaletteEntries; ++i) {
        const uint32_t c = t.palette[static_cast<size_t>(i)];
        // Red sits in bits 16 to 23: 0x00ff8000 becomes {255, 128, 0, 0}. The casts drop the
        // higher bits, and the top byte is not used.
        entries[i] = {static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c),
                      0};
      }
      auto* palette = new d3d::Palette(entries);
      surface.SetPalette(palette);
      palette->Release();  // the texture holds it
    }
  }

  // Expects a repeat of at least 1, which ReplayTraceText ensures. Each pass adds one entry to
  // drawSeconds.
  ReplayResult Run(int repeat) {
    ReplayResult result;
    // Null when the backend is not a HardwareDraw; the figures then keep their defaults.
    auto* openGl = dynamic_cast<d3d::HardwareDraw*>(&backend_);  // for its figures alone
    for (int i = 0; i < repeat; ++i) {
      // The buffers as the frame began; the whole trace was read before, so the timing covers
      // drawing alone.
      const int bytesPerRow = trace_.width * trace_.bytes;
      CopyRows(trace_.front.data(), bytesPerRow, trace_.height, *front_);
      CopyRows(trace_.back.data(), bytesPerRow, trace_.height, *back_);
      float* depth = depth_->DepthValues();
      for (int y = 0; y < trace_.height; ++y) {
        // DepthPitch counts floats, as it is added to a float pointer; only the copy's length is
        // in bytes.
        std::memcpy(depth + static_cast<ptrdiff_t>(y) * depth_->DepthPitch(),
                    trace_.depth.data() + static_cast<ptrdiff_t>(y) * trace_.width,
                    static_cast<size_t>(trace_.width) * sizeof(float));
      }
      // Cleared on every pass, so the figures describe the last drawing and not the sum of all
      // repeats.
      if (openGl != nullptr) openGl->Figures() = {};
      const auto start = std::chrono::steady_clock::now();
      for (const TraceCall& call : trace_.calls) {
        // The overload is chosen by the record's type, so a new kind of call does not compile
        // until it has a Play.
        std::visit([this](const auto& c) { Play(c); }, call);
      }
      // Stays inside the timed span, so its cost counts as drawing, and ahead of the read of the
      // pixels below.
      back_->MakeSafeForCpu();
      const auto end = std::chrono::steady_clock::now();
      result.drawSeconds.push_back(std::chrono::duration<double>(end - start).count());
    }
    const display::Frame frame{back_->Pixels(), back_->Pitch(), trace_.width, trace_.height,
                               trace_.bytes * 8};
    FrameToRgb(frame, result.picture);
    if (openGl != nullptr) result.figures = openGl->Figures();
    return result;
  }

 private:
  void Play(const TraceClear& c) {
    backend_.Clear(*back_, 0, 0, trace_.width, trace_.height, c.color, c.argb, c.depth, c.z);
  }

  // The null destination stands for the whole back buffer, as in DirectDraw; the source rectangle
  // is the record's.
  void Play(const TraceCopyFront& c) {
    RECT from{c.left, c.top, c.right, c.bottom};
    back_->Blt(nullptr, front_.get(), &from, 0, nullptr);
  }

  void Play(const TraceDraw& d) {
    d3d::Surface* textures[kTextureStageCount] = {};
    for (int stage = 0; stage < kTextureStageCount; ++stage) {
      // An index into textures_, or negative for a stage without a texture, whose pointer then
      // stays null.
      const int index = d.bound[static_cast<size_t>(stage)];
      if (index >= 0) textures[stage] = textures_[static_cast<size_t>(index)].get();
    }
    backend_.Draw(*back_, d.state, textures, d.type, d.vertices.data(),
                  static_cast<int>(d.vertices.size()), d.indexed ? d.indices.data() : nullptr,
                  d.indexed ? static_cast<int>(d.indices.size()) : 0);
  }

  const ParsedTrace& trace_;
  d3d::Backend& backend_;
  SurfacePtr front_, back_, depth_;
  std::vector<SurfacePtr> textures_;  // one per texture record, in order
};

// One OpenGL backend for every replay of the process, so its programs are built once.
d3d::Backend* SharedOpenGl(std::string* error) {
  static std::string failure;
  static std::unique_ptr<d3d::Backend> backend =
      d3d::MakeBackend(d3d::BackendKind::kOpenGl, &failure);
  if (backend == nullptr) *error = failure;
  return backend.get();
}

}  // namespace

ReplayResult ReplayTraceText(std::string_view text, ReplaySize size, int repeat,
                             ReplayDevice device) {
  // 0 x 0 and 640 x 480 pass; 640 x 0 and negative sizes are refused.
  if (size.width < 0 || size.height < 0 || (size.width == 0) != (size.height == 0)) {
    return ReplayResult{{}, "the replay size must give both a width and a height", {}, {}};
  }
  // Owns the software backend for this call alone, while the OpenGL one is shared; `backend`
  // points at whichever is used.
  std::unique_ptr<d3d::Backend> software;
  d3d::Backend* backend = nullptr;
  if (device == ReplayDevice::kHardware) {
    std::string error;
    backend = SharedOpenGl(&error);
    if (backend == nullptr) {
      return ReplayResult{
          {}, "line 0: no OpenGL 3.3 context for the hardware device: " + error, {}, {}};
    }
  } else {
    software = d3d::MakeBackend(d3d::BackendKind::kSoftware, nullptr);
    backend = software.get();
  }
  ParsedTrace trace;
  std::string error;
  if (!ParseTrace(text, size.width, size.height, trace, error)) {
    return ReplayResult{{}, error, {}, {}};
  }
  return TracePlayer(trace, *backend).Run(std::max(repeat, 1));
}

ReplayResult ReplayTraceFile(const std::string& path, ReplaySize size, int repeat,
                             ReplayDevice device) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return ReplayResult{{}, path + ": cannot open the trace", {}, {}};
  std::ostringstream text;
  // An empty file sets the fail bit on `text`, not on `file`, so it goes on to the parser as empty
  // text.
  text << file.rdbuf();
  if (file.bad()) return ReplayResult{{}, path + ": cannot read the trace", {}, {}};
  ReplayResult result = ReplayTraceText(text.str(), size, repeat, device);
  if (!result.error.empty()) result.error = path + ": " + result.error;
  return result;
}

}  // namespace platform::capture
