/*
 * Follows the device calls of one chosen frame and writes them as a text trace when that frame is
 * presented. Before that frame, the hooks only keep a shadow of the states and the bound textures,
 * and each present that may precede it saves its pixels. The first call belonging to the frame
 * takes a snapshot of buffers, states and textures; later calls are appended to the body. The
 * present then joins head, state block and body into the file and ends tracing for good.
 */
#include "platform/capture/frame_tracer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/d3d/device.h"
#include "platform/d3d/surface.h"
#include "platform/d3d/unseen.h"

namespace platform::capture {
namespace {

using d3d::Surface;

// Takes the running hash as a parameter so that separate rows and the palette can be chained into
// one value.
uint64_t Fnv1a(uint64_t hash, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
  return hash;
}

uint64_t TextureHash(const raster::Texture& view) {
  uint64_t hash = 0xcbf29ce484222325ull;
  // Only the visible bytes of a row are hashed; padding up to the pitch may change without the
  // texture counting as changed.
  const size_t rowBytes = static_cast<size_t>(view.width) * raster::BytesPerPixel(view.format);
  for (int y = 0; y < view.height; ++y) {
    hash = Fnv1a(hash, view.pixels + static_cast<ptrdiff_t>(y) * view.pitch, rowBytes);
  }
  // A palette change alters what a P8 texture looks like while its indices stay the same, so the
  // 256 entries belong to the hash.
  if (view.format == raster::PixelFormat::P8 && view.palette != nullptr) {
    hash = Fnv1a(hash, reinterpret_cast<const uint8_t*>(view.palette), 256 * sizeof(uint32_t));
  }
  return hash;
}

bool IsFrontSurface(Surface* surface) {
  return surface != nullptr && (surface->GetRole() == Surface::Role::kFront ||
                                surface->GetRole() == Surface::Role::kWindowedPrimary);
}

}  // namespace

FrameTracer::FrameTracer(uint64_t frame, std::string path)
    : frame_(frame), path_(std::move(path)) {}

// Besides answering whether a call belongs to the traced frame, this starts the frame on the first
// such call. A hook must therefore ask before it changes the shadow state or the bindings, or the
// snapshot would already contain the call's own effect.
bool FrameTracer::Tracing(const FrameCounter& counter) {
  // A frame run unseen is never shown, so it is never the frame counted next: tracing it would
  // pile every unseen frame's calls into the trace of the first frame shown after them.
  if (done_ || counter.NextFrame() != frame_ || !d3d::Showing()) return false;
  if (!inFrame_) StartFrame();
  return true;
}

void FrameTracer::StartFrame() {
  inFrame_ = true;
  head_.Reset();
  block_.Reset();
  body_.Reset();
  // Texture ids outlive a restart but the emptied body and block no longer hold their pixels, so
  // each texture has to be written again.
  writtenHash_.clear();

  // The shadow is the fallback when no device is known; with a device, the values read below are
  // stored over this copy.
  platform::d3d::DrawState state = shadow_;
  if (device_ != nullptr) {
    auto* device = static_cast<d3d::Device*>(device_);
    Surface* target = device->Target();
    const int bits = target->Format() == raster::PixelFormat::X8R8G8B8 ? 32 : 16;
    head_.Start(target->Width(), target->Height(), bits);
    state.legacyStageZero = device->LegacyStageZero();
    const bool frontMatches = lastShownWidth_ == target->Width() &&
                              lastShownHeight_ == target->Height() && lastShownBits_ == bits;
    // The saved frame is packed without padding, so its pitch follows from the width: 640 pixels
    // at 16 bits give 1280 bytes. With a different size or depth it can't stand for the front
    // buffer and null is passed.
    head_.Front(frontMatches ? lastShown_.data() : nullptr, target->Width() * bits / 8);
    head_.Back(target->Pixels(), target->Pitch());
    Surface* depth = target->AttachedDepth();
    if (depth != nullptr) {
      head_.Depth(static_cast<int>(depth->DepthBits()), depth->DepthValues(), depth->DepthPitch());
    } else {
      head_.Depth(24, nullptr, 0);
    }
    for (DWORD s = 0; s < kRenderStateCount; ++s) {
      device_->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s), &state.renderStates[s]);
    }
    for (DWORD stage = 0; stage < kTextureStageCount; ++stage) {
      for (DWORD s = 0; s < kStageStateCount; ++s) {
        device_->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(s),
                                      &state.stages[stage].values[s]);
      }
    }
  }
  // The legacy blend among the render states rewrites stage 0. While stage 0 is still the legacy
  // blend's, the stage records go first and the legacy blend, written after them, holds; otherwise
  // the render states go first and the stage records that follow put stage 0 back as it stands.
  auto renderStates = [&] {
    for (DWORD s = 0; s < kRenderStateCount; ++s) {
      block_.State(static_cast<D3DRENDERSTATETYPE>(s), state.renderStates[s]);
    }
  };
  if (!state.legacyStageZero) renderStates();
  for (DWORD stage = 0; stage < kTextureStageCount; ++stage) {
    for (DWORD s = 0; s < kStageStateCount; ++s) {
      block_.Stage(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(s), state.stages[stage].values[s]);
    }
  }
  if (state.legacyStageZero) renderStates();
  for (DWORD stage = 0; stage < kTextureStageCount; ++stage) {
    // TextureRecord puts the pixels into the block before the bind that refers to them; -1 records
    // an empty stage.
    const int id = bound_[stage] != nullptr ? TextureRecord(bound_[stage], block_) : -1;
    block_.Bind(stage, id);
  }
}

int FrameTracer::TextureRecord(IDirect3DTexture2* texture, TraceWriter& out) {
  // An already known pointer keeps its id because emplace leaves an existing entry alone. A new
  // one gets the map's size plus one, so ids run from 1: with two textures known, the third
  // becomes 3.
  const int id = ids_.emplace(texture, static_cast<int>(ids_.size()) + 1).first->second;
  Surface* surface = Surface::From(texture);
  const raster::Texture view = surface->TextureView();
  const uint64_t hash = TextureHash(view);
  // Pixels are written only if this id has none in the current trace or they differ from those
  // last written, so repeated binds of an unchanged texture cost one record.
  auto written = writtenHash_.find(id);
  if (written == writtenHash_.end() || written->second != hash) {
    const d3d::Palette* palette = surface->AttachedPalette();
    out.Texture(id, view, palette != nullptr ? palette->Entries() : nullptr);
    writtenHash_[id] = hash;
  }
  return id;
}

void FrameTracer::OnBeginScene(const FrameCounter& counter) {
  if (Tracing(counter)) body_.Begin();
}

void FrameTracer::OnEndScene(const FrameCounter& counter) {
  if (Tracing(counter)) body_.End();
}

void FrameTracer::OnSetRenderState(const FrameCounter& counter, D3DRENDERSTATETYPE state,
                                   DWORD value) {
  if (Tracing(counter)) body_.State(state, value);
  // The shadow is updated whether or not the frame is traced, since the snapshot may need states
  // set many frames earlier.
  platform::d3d::ApplyRenderState(shadow_, state, value);
}

void FrameTracer::OnSetTextureStageState(const FrameCounter& counter, DWORD stage,
                                         D3DTEXTURESTAGESTATETYPE state, DWORD value) {
  if (Tracing(counter)) body_.Stage(stage, state, value);
  platform::d3d::ApplyStageState(shadow_, stage, state, value);
}

void FrameTracer::OnSetTexture(const FrameCounter& counter, DWORD stage,
                               IDirect3DTexture2* texture) {
  // The stage indexes bound_, so one beyond the array is ignored before anything is recorded.
  if (stage >= kTextureStageCount) return;
  if (Tracing(counter)) {
    const int id = texture != nullptr ? TextureRecord(texture, body_) : -1;
    body_.Bind(stage, id);
  }
  // Stored last, because Tracing may start the frame and must still see the texture bound before
  // this call.
  bound_[stage] = texture;
}

void FrameTracer::OnClear(const FrameCounter& counter, const D3DRECT* rects, DWORD rectCount,
                          DWORD flags, D3DCOLOR color, D3DVALUE z) {
  if (!Tracing(counter)) return;
  (void)rects;
  // The clear record carries no rectangles, so any count other than one is noted in the trace as
  // text.
  if (rectCount != 1)
    body_.Comment("the next clear covered " + std::to_string(rectCount) +
                  " rectangles of the viewport");
  body_.Clear(flags, color, z);
}

void FrameTracer::OnDraw(const FrameCounter& counter, D3DPRIMITIVETYPE type, DWORD vertexFormat,
                         const void* vertices, DWORD vertexCount, const WORD* indices,
                         DWORD indexCount, bool indexed) {
  if (!Tracing(counter)) return;
  // A bound texture whose pixels were rewritten since its bind (a locked and redrawn texture) is
  // written again, with a bind, so the draw sees what the device sees.
  for (DWORD stage = 0; stage < kTextureStageCount; ++stage) {
    IDirect3DTexture2* texture = bound_[stage];
    if (texture == nullptr) continue;
    const auto it = ids_.find(texture);
    const uint64_t hash = TextureHash(Surface::From(texture)->TextureView());
    if (it != ids_.end()) {
      const auto written = writtenHash_.find(it->second);
      // Same pixels as last written: the bind already in the trace still holds. Otherwise the
      // argument is evaluated first, so the new texture record precedes its bind.
      if (written != writtenHash_.end() && written->second == hash) continue;
    }
    body_.Bind(stage, TextureRecord(texture, body_));
  }
  if (indexed) {
    body_.DrawIndexed(type, vertexFormat, vertices, vertexCount, indices, indexCount);
  } else {
    body_.Draw(type, vertexFormat, vertices, vertexCount);
  }
}

void FrameTracer::OnBlt(const FrameCounter& counter, IDirectDrawSurface4* dest,
                        const RECT& destRect, IDirectDrawSurface4* source, const RECT& srcRect) {
  if (!Tracing(counter)) return;
  Surface* from = Surface::From(source);
  Surface* to = Surface::From(dest);
  // Without a device the render target is unknown, and a surface in the back-buffer role is
  // accepted instead.
  const bool intoTarget = device_ != nullptr
                              ? to == static_cast<d3d::Device*>(device_)->Target()
                              : (to != nullptr && to->GetRole() == Surface::Role::kBack);
  if (IsFrontSurface(from) && intoTarget) {
    if (destRect.left != 0 || destRect.top != 0 || destRect.right != to->Width() ||
        destRect.bottom != to->Height()) {
      body_.Comment("the next copy went to part of the back buffer only");
    }
    body_.CopyFront(srcRect);
  } else if (IsFrontSurface(to)) {
    // Showing the back buffer in a window: the present that follows records it.
  } else {
    body_.Comment("a copy between surfaces other than the front and back buffers");
  }
}

std::string FrameTracer::OnPresent(const display::Frame& frame, std::optional<uint64_t> number,
                                   const FrameCounter& counter) {
  std::string error;
  // The counter has already moved past this frame when its number arrives, so Tracing would say no
  // here; the number itself is compared.
  if (!done_ && number && *number == frame_) {
    // A frame that made no traced call still gets its snapshot and a complete trace.
    if (!inFrame_) StartFrame();
    // StartFrame fills the head only when it has a device, so empty text means there was none.
    if (head_.Text().empty()) {
      // No device to read the buffers from: the frame shown last and a cleared depth buffer are
      // the best guess of how this one began.
      head_.Start(frame.width, frame.height, frame.bitsPerPixel);
      head_.Comment(
          "the device was not reachable: back assumed to hold the frame shown last, "
          "depth assumed cleared");
      const bool matches = lastShownWidth_ == frame.width && lastShownHeight_ == frame.height &&
                           lastShownBits_ == frame.bitsPerPixel;
      const int pitch = frame.width * frame.bitsPerPixel / 8;
      head_.Front(matches ? lastShown_.data() : nullptr, pitch);
      head_.Back(matches ? lastShown_.data() : nullptr, pitch);
      head_.Depth(24, nullptr, 0);
    }
    body_.Present();
    // Set before the file is opened: a failed write isn't tried again on a later present.
    done_ = true;
    inFrame_ = false;
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (file == nullptr) {
      error = path_ + ": cannot create the trace: " + std::strerror(errno);
    } else {
      bool ok = true;
      // The order matters to a reader of the trace: buffers first, then the starting states and
      // bindings, then the calls. After one short write the remaining parts are skipped.
      for (const TraceWriter* part : {&head_, &block_, &body_}) {
        const std::string& text = part->Text();
        ok = ok && std::fwrite(text.data(), 1, text.size(), file) == text.size();
      }
      // fclose stands first so the file is closed even after a failed write, and its result counts
      // because buffered data may fail only then.
      ok = std::fclose(file) == 0 && ok;
      if (!ok) error = path_ + ": cannot write the trace";
    }
    head_.Reset();
    block_.Reset();
    body_.Reset();
    lastShown_.clear();
    lastShown_.shrink_to_fit();
    return error;
  }
  if (inFrame_ && !number) {
    // A set-up present: the frame that was being followed was not a counted one; start again.
    inFrame_ = false;
  }
  // For a trace of frame 5, the present numbered 4 leaves the counter at 5 and is kept. For frame
  // 0 each set-up present matches, and the latest replaces the one before.
  if (!done_ && counter.NextFrame() == frame_) {
    // The next frame is the traced one: keep this frame, its front buffer as it begins.
    const int bytes = frame.bitsPerPixel / 8;
    // Rows are stored without the source's padding, which is the layout the front-buffer pitch in
    // StartFrame relies on.
    const size_t rowBytes = static_cast<size_t>(frame.width) * bytes;
    lastShown_.resize(rowBytes * frame.height);
    for (int y = 0; y < frame.height; ++y) {
      std::memcpy(
          lastShown_.data() + rowBytes * y,
          static_cast<const uint8_t*>(frame.pixels) + static_cast<ptrdiff_t>(y) * frame.pitch,
          rowBytes);
    }
    lastShownWidth_ = frame.width;
    lastShownHeight_ = frame.height;
    lastShownBits_ = frame.bitsPerPixel;
  }
  return error;
}

}  // namespace platform::capture
