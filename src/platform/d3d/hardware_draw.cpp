/*
 * Draws, clears, stretches and shows surfaces on the GPU while keeping each surface's memory and
 * its GPU copy in agreement. Before GPU work, Prepare adopts the target and uploads whatever
 * memory has changed since the version on record; afterwards the surface is marked as newer on the
 * GPU. When the CPU needs the pixels, MakeSafeForCpu reads them back through Pull. The maps are
 * keyed by surface address, so a surface must go through Forget before its address can be used for
 * another.
 */
#include "platform/d3d/hardware_draw.h"

#include <cstdio>
#include <optional>

#include "platform/d3d/frame_observer.h"
#include "platform/d3d/pixel_formats.h"
#include "platform/d3d/sdl_display.h"
#include "platform/d3d/surface.h"
#include "platform/d3d/unseen.h"
#include "platform/frame_stats.h"
#include "platform/gl/context.h"

namespace platform::d3d {

// The renderer comes first because the presenter is built on it. If the presenter fails, the
// renderer is freed on return.
std::unique_ptr<HardwareDraw> HardwareDraw::Create(std::string* error) {
  std::unique_ptr<gl::Renderer> renderer = gl::Renderer::Create(error);
  if (renderer == nullptr) return nullptr;
  std::unique_ptr<gl::Presenter> presenter = gl::Presenter::Create(*renderer, error);
  if (presenter == nullptr) return nullptr;
  return std::unique_ptr<HardwareDraw>(new HardwareDraw(std::move(renderer), std::move(presenter)));
}

HardwareDraw::HardwareDraw(std::unique_ptr<gl::Renderer> r, std::unique_ptr<gl::Presenter> p)
    : renderer(std::move(r)), presenter(std::move(p)) {
  // This callback and the uploader below capture this, so the destructor has to withdraw both.
  SetDeviceWorkSource(this, [this] {
    const gl::Figures& f = renderer->GetFigures();
    return DeviceWork{f.drawCalls, f.stateChanges, f.bytesUploaded, f.bytesRead};
  });
  if (gl::ContextWindow() != nullptr) {
    SetFrameUploader([this](const display::Frame& frame, int outputWidth, int outputHeight) {
      UploadAndShow(frame, outputWidth, outputHeight);
    });
  }
}

HardwareDraw::~HardwareDraw() {
  // Whatever only the GPU holds comes home first, so nothing drawn is lost with the device.
  for (auto& [surface, unused] : adopted) {
    (void)unused;
    // The read back needs this object as the backend and a live renderer, so it comes before the
    // backend is cleared.
    surface->MakeSafeForCpu();
    surface->SetBackend(nullptr);
  }
  // The same condition as in the constructor: a device without a window context set no uploader
  // and must not clear another's.
  if (gl::ContextWindow() != nullptr) SetFrameUploader(nullptr);
  EndDeviceWorkSource(this);
}

void HardwareDraw::Adopt(Surface& surface) {
  if (surface.GetBackend() == this) return;
  // A surface another backend holds is handed over with its pixels in memory.
  surface.MakeSafeForCpu();
  surface.SetBackend(this);
  adopted[&surface] = true;
}

// Brings the GPU copy of target and its attached depth up to date and returns its record. With
// version 4 on record and the memory at 5, the memory is uploaded and 5 recorded; with 5 on both
// sides nothing is sent. The replaced flags are for callers about to overwrite the whole buffer,
// which makes sending the old contents pointless.
HardwareDraw::Copy& HardwareDraw::Prepare(Surface& target, bool colorReplaced, bool depthReplaced) {
  Adopt(target);
  Copy& copy = copies[&target];
  const raster::Target memory = target.RenderTarget();
  Surface* depth = target.AttachedDepth();
  if (depth != copy.depth) {
    if (copy.depth != nullptr) depthOwners.erase(copy.depth);
    copy.depth = depth;
    // The version on record belonged to the previous depth buffer and says nothing about the new
    // one.
    copy.depthVersion = 0;
    if (depth != nullptr) {
      Adopt(*depth);
      // The way back from a depth surface to its target, which Pull needs because depth is held
      // with the target's copy.
      depthOwners[depth] = &target;
    }
  }
  const bool sendColor = copy.colorVersion != target.ContentVersion() && !colorReplaced;
  const bool sendDepth =
      depth != nullptr && copy.depthVersion != depth->ContentVersion() && !depthReplaced;
  if (sendColor || sendDepth) renderer->Upload(&target, memory, sendColor, sendDepth);
  // Recorded even when the upload was skipped as replaced; otherwise the next Prepare would send
  // the old memory over what the caller has just drawn.
  copy.colorVersion = target.ContentVersion();
  if (depth != nullptr) copy.depthVersion = depth->ContentVersion();
  return copy;
}

void HardwareDraw::Drawn(Surface& target, Copy& copy) {
  (void)copy;
  target.MarkBackendNewer();
  if (Surface* depth = target.AttachedDepth()) depth->MarkBackendNewer();
}

void HardwareDraw::Draw(Surface& target, const DrawState& state,
                        Surface* const textures[kTextureStageCount], D3DPRIMITIVETYPE type,
                        const raster::Vertex* vertices, int vertexCount, const uint16_t* indices,
                        int indexCount) {
  // Primitives may cover only part of the target, so neither buffer counts as replaced.
  Copy& copy = Prepare(target, false, false);
  gl::TextureSource sources[kTextureStageCount];
  raster::Texture views[kTextureStageCount];
  DrawState withTextures = state;
  for (int s = 0; s < kTextureStageCount; ++s) {
    withTextures.textures[s] = nullptr;
    if (textures[s] == nullptr) continue;
    Adopt(*textures[s]);
    // The view is kept in a local array because withTextures holds a pointer to it that must last
    // through the resolve and the draw.
    views[s] = textures[s]->TextureView();
    withTextures.textures[s] = &views[s];
    sources[s] = {textures[s], textures[s]->ContentVersion()};
  }
  // The GPU copy is drawn, not the memory: a target without memory is resolved against a stand-in.
  static uint8_t placeholder[4];
  raster::Target probe = target.RenderTarget();
  if (probe.color == nullptr) probe.color = placeholder;
  raster::DrawSpec spec;
  if (ResolveDraw(probe, withTextures, spec)) {
    renderer->Draw(&target, target.RenderTarget(), spec, sources, PrimitiveOf(type), vertices,
                   vertexCount, indices, indexCount);
  }
  Drawn(target, copy);
}

void HardwareDraw::Clear(Surface& target, int x1, int y1, int x2, int y2, bool clearColor,
                         uint32_t color, bool clearDepth, float z) {
  // On a 640 x 480 target, a clear of 0, 0 to 640, 480 is whole and needs no upload; one ending at
  // 639 leaves a column whose old pixels must be there first.
  const bool whole = x1 <= 0 && y1 <= 0 && x2 >= target.Width() && y2 >= target.Height();
  // Each buffer is judged by itself: a whole clear of colour alone still sends changed depth.
  Copy& copy = Prepare(target, whole && clearColor, whole && clearDepth);
  renderer->Clear(&target, target.RenderTarget(), x1, y1, x2, y2, clearColor, color, clearDepth, z);
  Drawn(target, copy);
}

void HardwareDraw::MakeSafeForCpu(Surface* surface) {
  // Reads back only when the GPU holds the newer pixels; otherwise memory is current and a
  // download would be wasted.
  if (surface != nullptr && surface->TakeBackendNewer()) Pull(*surface);
}

// A colour target is found in copies and a depth buffer through its owner. A surface in neither
// map, such as a plain texture, has nothing to read back.
void HardwareDraw::Pull(Surface& surface) {
  if (auto it = copies.find(&surface); it != copies.end()) {
    renderer->Download(&surface, surface.RenderTarget(), true, false);
    return;
  }
  if (auto it = depthOwners.find(&surface); it != depthOwners.end()) {
    Surface* target = it->second;
    // The download names the target, not the depth surface, and asks for depth only, so the
    // target's colour memory is left alone.
    renderer->Download(target, target->RenderTarget(), false, true);
  }
}

// Drops the pointers kept to surface in either role, as a target or as a depth buffer. Nothing is
// read back, so pixels still wanted must be fetched before this call.
void HardwareDraw::Forget(Surface& surface) {
  adopted.erase(&surface);
  if (auto it = copies.find(&surface); it != copies.end()) {
    // Done before copies.erase, which destroys the record that names the depth buffer.
    if (it->second.depth != nullptr) depthOwners.erase(it->second.depth);
    copies.erase(it);
  }
  if (auto it = depthOwners.find(&surface); it != depthOwners.end()) {
    // The target's copy no longer has this depth buffer behind it.
    if (auto owner = copies.find(it->second); owner != copies.end()) owner->second.depth = nullptr;
    depthOwners.erase(it);
  }
  renderer->Forget(&surface);
}

namespace {

gl::PixelRect PixelRectOf(const RECT& r) {
  return {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
          static_cast<int>(r.bottom)};
}

// Turns position and size into the two corners PixelRect takes: 640 x 480 in a 1920 x 1080 output
// is scaled to 1440 x 1080 at x 240, giving 240, 0, 1680, 1080.
gl::PixelRect Placed(int width, int height, int outputWidth, int outputHeight) {
  const SDL_Rect placed = FitKeepingAspect(width, height, outputWidth, outputHeight);
  return {placed.x, placed.y, placed.x + placed.w, placed.y + placed.h};
}

// Colour surfaces that pictures are drawn into and shown from; textures keep their pixels in
// memory, where the device sends them from.
bool HoldsPictures(const Surface& surface) {
  const Surface::Role role = surface.GetRole();
  return role != Surface::Role::kTexture && role != Surface::Role::kDepth &&
         surface.Format() != raster::PixelFormat::P8;
}

}  // namespace

bool HardwareDraw::ShowsInWindow(HWND window) const {
  return gl::ContextWindow() != nullptr && PresentsDrawnFrames(window);
}

bool HardwareDraw::FlipAndShow(Surface& front, Surface& back, HWND window, bool fullScreen) {
  if (!ShowsInWindow(window)) return false;
  Adopt(front);
  Adopt(back);
  // When the renderer refuses, neither the versions nor the memory have been exchanged yet.
  if (!renderer->SwapColor(&front, front.RenderTarget(), &back, back.RenderTarget())) return false;
  // Each GPU copy keeps its record of which memory it equals; the memory follows in SwapContents.
  std::swap(copies[&front].colorVersion, copies[&back].colorVersion);
  // Has to come before Show, whose Prepare compares the record with the memory's version; with
  // only one side swapped it could send old memory over the new picture.
  front.SwapContents(back);
  return Show(front, RECT{0, 0, front.Width(), front.Height()}, window, fullScreen);
}

bool HardwareDraw::Stretch(Surface& dest, const RECT& destRect, Surface& source,
                           const RECT& sourceRect) {
  if (gl::ContextWindow() == nullptr || !HoldsPictures(dest) || !HoldsPictures(source) ||
      &dest == &source) {
    return false;
  }
  if (!Drawing()) return true;  // an unseen frame: its pixels need not be made
  // The source is read, so its latest pixels must be on the GPU whatever part of it is used.
  Prepare(source, false, false);
  const bool whole = destRect.left <= 0 && destRect.top <= 0 && destRect.right >= dest.Width() &&
                     destRect.bottom >= dest.Height();
  // A destination covered completely needs none of its old pixels sent.
  Prepare(dest, whole, false);
  presenter->Stretch(&dest, dest.RenderTarget(), PixelRectOf(destRect), &source,
                     source.RenderTarget(), PixelRectOf(sourceRect));
  // Only the colour is marked, unlike in Drawn, because a stretch leaves the attached depth as it
  // was.
  dest.MarkBackendNewer();
  return true;
}

bool HardwareDraw::Show(Surface& shown, const RECT& rect, HWND window, bool fullScreen) {
  if (!ShowsInWindow(window) || !HoldsPictures(shown)) return false;
  Prepare(shown, false, false);  // memory written since (a lock) goes up first
  const int width = static_cast<int>(rect.right - rect.left);
  const int height = static_cast<int>(rect.bottom - rect.top);
  const display::DrawnFrame frame{
      width, height, [&](int outputWidth, int outputHeight) {
        presenter->Show(&shown, shown.RenderTarget(), PixelRectOf(rect), outputWidth, outputHeight,
                        Placed(width, height, outputWidth, outputHeight));
      }};
  PresentDrawnFrame(window, frame, fullScreen, [&] {
    // Only where something watches the frames (a test): read back for it.
    shown.MakeSafeForCpu();
    const raster::Target t = shown.RenderTarget();
    const int bytes = FormatBytes(t.format);
    // Starts at the rectangle's first pixel: with a pitch of 1280 at 16 bits, left 10 and top 2
    // give 2 * 1280 + 10 * 2 = 2580 bytes. The pitch stays that of the whole surface.
    return display::Frame{
        t.color + static_cast<ptrdiff_t>(rect.top) * t.colorPitch + rect.left * bytes, t.colorPitch,
        width, height, bytes * 8};
  });
  return true;
}

void HardwareDraw::UploadAndShow(const display::Frame& frame, int outputWidth, int outputHeight) {
  // PresentFrame lets through only 16 and 32 bits, so anything other than 16 is 32 here.
  const raster::PixelFormat format =
      frame.bitsPerPixel == 16 ? raster::PixelFormat::R5G6B5 : raster::PixelFormat::X8R8G8B8;
  // Upload only reads the pixels.
  const raster::Target t{static_cast<uint8_t*>(const_cast<void*>(frame.pixels)),
                         frame.pitch,
                         frame.width,
                         frame.height,
                         format,
                         nullptr,
                         0};
  // The frame belongs to no surface, so the address of uploadScratch serves as its key. There is
  // no version to compare, and the pixels are sent on each call.
  renderer->Upload(&uploadScratch, t, true, false);
  presenter->Show(&uploadScratch, t, {0, 0, frame.width, frame.height}, outputWidth, outputHeight,
                  Placed(frame.width, frame.height, outputWidth, outputHeight));
}

}  // namespace platform::d3d
