#include "platform/capture/trace_replay.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <type_traits>

#include "platform/capture/trace_parse.h"
#include "platform/raster/raster.h"

namespace platform::capture {
namespace {

// Draws a parsed trace on the chosen device, as often as asked.
class TracePlayer {
 public:
  TracePlayer(ParsedTrace& trace, gl::Renderer* renderer) : trace_(trace), gl_(renderer) {}

  ReplayResult Run(int repeat) {
    ReplayResult result;
    // The whole trace is read before anything is drawn, so the timing covers drawing alone.
    const std::vector<uint8_t> front = trace_.front, back = trace_.back;
    const std::vector<float> depth = trace_.depth;
    for (int i = 0; i < repeat; ++i) {
      trace_.front = front;
      trace_.back = back;
      trace_.depth = depth;
      colorMemoryNewer_ = depthMemoryNewer_ = true;
      gpuNewer_ = false;
      if (gl_ != nullptr) gl_->GetFigures() = {};
      const auto start = std::chrono::steady_clock::now();
      for (const TraceCall& call : trace_.calls) {
        std::visit([this](const auto& c) { Play(c); }, call);
      }
      raster::Finish();
      ToMemory();
      const auto end = std::chrono::steady_clock::now();
      result.drawSeconds.push_back(std::chrono::duration<double>(end - start).count());
    }
    result.picture = Picture();
    if (gl_ != nullptr) result.figures = gl_->GetFigures();
    return result;
  }

 private:
  raster::Target Target() {
    return raster::Target{trace_.back.data(), trace_.pitch,        trace_.width, trace_.height,
                          trace_.format,      trace_.depth.data(), trace_.width};
  }

  // The hardware device keeps the back buffer and depth on the GPU between calls: memory is sent
  // before the first GPU call after it changed, and fetched when it is read here.
  // Only the colour is ever read back: the depth buffer stays on the GPU once sent.
  void ToGpu() {
    if (colorMemoryNewer_ || depthMemoryNewer_) {
      gl_->Upload(this, Target(), colorMemoryNewer_, depthMemoryNewer_);
    }
    colorMemoryNewer_ = depthMemoryNewer_ = false;
    gpuNewer_ = true;
  }
  void ToMemory() {
    if (gl_ != nullptr && gpuNewer_) gl_->Download(this, Target(), true, false);
    gpuNewer_ = false;
  }

  void Play(const TraceClear& c) {
    if (gl_ == nullptr) {
      raster::Clear(Target(), 0, 0, trace_.width, trace_.height, c.color, c.argb, c.depth, c.z);
      return;
    }
    // What a clear replaces need not be sent.
    if (c.color) colorMemoryNewer_ = false;
    if (c.depth) depthMemoryNewer_ = false;
    ToGpu();
    gl_->Clear(this, Target(), 0, 0, trace_.width, trace_.height, c.color, c.argb, c.depth, c.z);
  }

  void Play(const TraceCopyFront& c) {
    raster::Finish();  // the back buffer is read and written outside the rasterizer
    ToMemory();
    colorMemoryNewer_ = true;
    raster::StretchCopy(trace_.back.data(), trace_.pitch, 0, 0, trace_.width, trace_.height,
                        trace_.front.data(), trace_.pitch, c.left, c.top, c.right, c.bottom,
                        trace_.bytes);
  }

  void Play(const TraceDraw& d) {
    raster::DrawState state = d.state;
    raster::Texture views[kTextureStageCount];
    for (int stage = 0; stage < kTextureStageCount; ++stage) {
      state.textures[stage] = nullptr;
      const int index = d.bound[static_cast<size_t>(stage)];
      if (index < 0) continue;
      views[stage] = trace_.textures[static_cast<size_t>(index)].View();
      state.textures[stage] = &views[stage];
    }
    const int vertexCount = static_cast<int>(d.vertices.size());
    if (gl_ != nullptr) {
      gl::TextureSource sources[kTextureStageCount];
      for (int stage = 0; stage < kTextureStageCount; ++stage) {
        const int index = d.bound[static_cast<size_t>(stage)];
        if (index >= 0) {
          const ReplayTexture& t = trace_.textures[static_cast<size_t>(index)];
          sources[stage] = {&t, t.version};
        }
      }
      ToGpu();
      gl_->Draw(this, Target(), state, sources, d.type, d.vertices.data(), vertexCount,
                d.indexed ? d.indices.data() : nullptr,
                d.indexed ? static_cast<int>(d.indices.size()) : 0);
      return;
    }
    raster::Draw(Target(), state, d.type, d.vertices.data(), vertexCount,
                 d.indexed ? d.indices.data() : nullptr,
                 d.indexed ? static_cast<int>(d.indices.size()) : 0);
  }

  RgbImage Picture() const {
    const display::Frame frame{trace_.back.data(), trace_.pitch, trace_.width, trace_.height,
                               trace_.bytes * 8};
    RgbImage image;
    FrameToRgb(frame, image);
    return image;
  }

  ParsedTrace& trace_;
  gl::Renderer* gl_ = nullptr;
  bool colorMemoryNewer_ = true, depthMemoryNewer_ = true, gpuNewer_ = false;
};

// One renderer for every replay of the process, so programs are built once.
gl::Renderer* SharedRenderer(std::string* error) {
  static std::string failure;
  static std::unique_ptr<gl::Renderer> renderer = gl::Renderer::Create(&failure);
  if (renderer == nullptr) *error = failure;
  return renderer.get();
}

}  // namespace

ReplayResult ReplayTraceText(std::string_view text, ReplaySize size, int repeat,
                             ReplayDevice device) {
  if (size.width < 0 || size.height < 0 || (size.width == 0) != (size.height == 0)) {
    return ReplayResult{{}, "the replay size must give both a width and a height", {}, {}};
  }
  gl::Renderer* renderer = nullptr;
  if (device == ReplayDevice::kHardware) {
    std::string error;
    renderer = SharedRenderer(&error);
    if (renderer == nullptr) {
      return ReplayResult{
          {}, "line 0: no OpenGL 3.3 context for the hardware device: " + error, {}, {}};
    }
  }
  ParsedTrace trace;
  std::string error;
  if (!ParseTrace(text, size, trace, error)) return ReplayResult{{}, error, {}, {}};
  return TracePlayer(trace, renderer).Run(std::max(repeat, 1));
}
ReplayResult ReplayTraceFile(const std::string& path, ReplaySize size, int repeat,
                             ReplayDevice device) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return ReplayResult{{}, path + ": cannot open the trace", {}, {}};
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return ReplayResult{{}, path + ": cannot read the trace", {}, {}};
  ReplayResult result = ReplayTraceText(text.str(), size, repeat, device);
  if (!result.error.empty()) result.error = path + ": " + result.error;
  return result;
}

}  // namespace platform::capture
