// What draws a device's calls into its surfaces: the software rasterizer or the OpenGL renderer.
// The object model (the device, its viewports, the surfaces and palettes) and the trace replayer
// reach either only through this interface; the kind is chosen once, from the table in
// backend_table.cpp, and nothing else asks which one draws.
//
// A backend adopts every surface it draws into or samples from (Surface::GetBackend). Before the
// CPU reads or writes a surface's memory, the surface asks its backend to make it safe: the work
// queued on it done (the software workers), and any copy of the backend's own brought home (the
// GPU copy).
#pragma once

#include <memory>
#include <string>

#include "platform/d3d/draw_state.h"
#include "platform/raster/raster.h"

namespace platform::d3d {

class Surface;

enum class BackendKind { kSoftware, kOpenGl };

class Backend {
 public:
  virtual ~Backend() = default;

  // Draws a primitive whose indices (if any) all name a vertex. textures are the surfaces bound
  // to the stages (state.textures is not read).
  virtual void Draw(Surface& target, const DrawState& state,
                    Surface* const textures[kTextureStageCount], D3DPRIMITIVETYPE type,
                    const raster::Vertex* vertices, int vertexCount, const uint16_t* indices,
                    int indexCount) = 0;
  // Clears the rectangle (x2, y2 exclusive), clipped to the target, in colour and/or depth.
  virtual void Clear(Surface& target, int x1, int y1, int x2, int y2, bool clearColor,
                     uint32_t color, bool clearDepth, float z) = 0;
  // Makes the surface's memory safe for the CPU to read and write. With no surface, only the work
  // queued so far lands (nothing is brought home).
  virtual void MakeSafeForCpu(Surface* surface) = 0;
  // Starts the work queued so far and returns without waiting for it; MakeSafeForCpu still waits.
  virtual void Submit() {}
  // A flip that nothing looks at: where the backend draws into the surfaces' own memory (the
  // software workers), starts what is queued and adopts front, which takes the memory being
  // drawn, so that making it safe waits for that work. False where it cannot (nothing started).
  virtual bool SubmitForFlip(Surface& front) {
    (void)front;
    return false;
  }
  // The surface goes: nothing queued may name it any more, and the backend forgets its copy.
  virtual void Forget(Surface& surface) = 0;

  // Where the backend shows frames in the window itself (OpenGL in the window's own context),
  // the pictures stay with it. Each returns false where it does not, and the surface then works
  // in memory as always.
  // A flip: front and back trade their pictures on the backend's side and in memory
  // (Surface::SwapContents), and the backend shows the new front.
  virtual bool FlipAndShow(Surface& front, Surface& back, HWND window, bool fullScreen) {
    (void)front, (void)back, (void)window, (void)fullScreen;
    return false;
  }
  // A stretching copy between two surfaces (the rectangles as Blt took them).
  virtual bool Stretch(Surface& dest, const RECT& destRect, Surface& source,
                       const RECT& sourceRect) {
    (void)dest, (void)destRect, (void)source, (void)sourceRect;
    return false;
  }
  // Shows the rectangle of a surface in the window.
  virtual bool Show(Surface& shown, const RECT& rect, HWND window, bool fullScreen) {
    (void)shown, (void)rect, (void)window, (void)fullScreen;
    return false;
  }
};

// The backend of the kind, or null (error says why) when it cannot be had.
std::unique_ptr<Backend> MakeBackend(BackendKind kind, std::string* error);

// The kind a device draws with: a software-kind device always the software rasterizer; a
// hardware-kind one OpenGL as --device says, by default for shown runs when an OpenGL 3.3 context
// can be had for the window (saying so on standard error when it cannot), never for headless runs
// and recordings. A shown run on a display that offers the window's own context draws in it
// (window is the one the device's frames are shown in); other runs draw in the surfaceless
// context. Decided once.
BackendKind BackendKindFor(bool hardwareKind, HWND window);

}  // namespace platform::d3d
