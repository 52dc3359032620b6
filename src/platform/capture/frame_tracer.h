// Writes the trace of one frame: watches every device call and every frame shown, keeps the
// device's binds in step from the start of the run, and for the chosen frame writes the buffers as
// it began, its state block, textures and calls, then the file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture/frame_counter.h"
#include "platform/capture/trace_writer.h"
#include "platform/d3d/device_call_observer.h"
#include "platform/d3d/display.h"
#include "platform/d3d/draw_state.h"

namespace platform::capture {

class FrameTracer {
 public:
  FrameTracer(uint64_t frame, std::string path);

  // The device whose target, depth buffer and states a frame begins with. Without one, the
  // trace starts from the states seen so far, a back buffer holding the last frame shown and a
  // cleared depth buffer, and says so in a comment.
  void SetDevice(IDirect3DDevice3* device) { device_ = device; }

  // The device calls, as the device-call hook reports them; `counter` is the run's frame count.
  void OnBeginScene(const FrameCounter& counter);
  void OnEndScene(const FrameCounter& counter);
  void OnSetRenderState(const FrameCounter& counter, D3DRENDERSTATETYPE state, DWORD value);
  void OnSetTextureStageState(const FrameCounter& counter, DWORD stage,
                              D3DTEXTURESTAGESTATETYPE state, DWORD value);
  void OnSetTexture(const FrameCounter& counter, DWORD stage, IDirect3DTexture2* texture);
  void OnClear(const FrameCounter& counter, const D3DRECT* rects, DWORD rectCount, DWORD flags,
               D3DCOLOR color, D3DVALUE z);
  void OnDraw(const FrameCounter& counter, D3DPRIMITIVETYPE type, DWORD vertexFormat,
              const void* vertices, DWORD vertexCount, const WORD* indices, DWORD indexCount,
              bool indexed);
  void OnBlt(const FrameCounter& counter, IDirectDrawSurface4* dest, const RECT& destRect,
             IDirectDrawSurface4* source, const RECT& srcRect);
  // A frame was shown; `number` is its count (nothing for a set-up present). Writes the file
  // when it is the chosen frame and returns an error text if that failed.
  std::string OnPresent(const display::Frame& frame, std::optional<uint64_t> number,
                        const FrameCounter& counter);

  bool Done() const { return done_; }
  uint64_t Frame() const { return frame_; }
  const std::string& Path() const { return path_; }

 private:
  bool Tracing(const FrameCounter& counter);
  void StartFrame();
  // Writes the texture (and its palette) to `out` if the frame has not seen these pixels yet;
  // returns its id.
  int TextureRecord(IDirect3DTexture2* texture, TraceWriter& out);

  uint64_t frame_;
  std::string path_;
  IDirect3DDevice3* device_ = nullptr;
  platform::d3d::DrawState shadow_ = platform::d3d::DefaultDrawState();
  IDirect3DTexture2* bound_[kTextureStageCount] = {};
  std::vector<uint8_t> lastShown_;  // the last frame shown, packed rows, when it may matter
  int lastShownWidth_ = 0, lastShownHeight_ = 0, lastShownBits_ = 0;
  bool inFrame_ = false;
  bool done_ = false;
  // The trace in three parts: the buffers as the frame began (left empty until the frame is shown
  // when no device is known), the state block, and the frame's calls.
  TraceWriter head_, block_, body_;
  std::map<IDirect3DTexture2*, int> ids_;
  std::map<int, uint64_t> writtenHash_;  // per id, the pixels last written in this frame
};

}  // namespace platform::capture
