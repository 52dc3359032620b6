/*
 * Keeps a viewport rectangle and clears the parts of the device's target that lie inside it. A
 * clear needs both a device and parameters set beforehand. It checks the arguments and the target
 * first, then notes a whole clear, and only then hands each clipped rectangle to the backend.
 */
#include "platform/d3d/viewport.h"

#include <algorithm>

#include "platform/d3d/device.h"
#include "platform/d3d/device_call_observer.h"
#include "platform/d3d/unseen.h"

namespace platform::d3d {

HRESULT Viewport::SetViewport2(D3DVIEWPORT2* viewport) {
  if (viewport == nullptr) return DDERR_INVALIDPARAMS;
  parameters = *viewport;
  parametersSet = true;
  return D3D_OK;
}

HRESULT Viewport::GetViewport2(D3DVIEWPORT2* viewport) {
  if (viewport == nullptr || !parametersSet) return DDERR_INVALIDPARAMS;
  *viewport = parameters;
  return D3D_OK;
}

HRESULT Viewport::Clear2(DWORD rectCount, D3DRECT* rects, DWORD flags, D3DCOLOR color, D3DVALUE z,
                         DWORD stencil) {
  (void)stencil;  // no stencil formats are offered
  if (device == nullptr || !parametersSet) return DDERR_INVALIDPARAMS;
  if ((rectCount > 0 && rects == nullptr) || (flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER)) == 0) {
    return DDERR_INVALIDPARAMS;
  }
  Surface* target = device->Target();
  // Tested before the target's view is taken, so a lost surface is reported and not drawn to.
  if (target->IsLost() != DD_OK) return DDERR_SURFACELOST;
  const raster::Target drawTarget = target->RenderTarget();
  const bool clearDepth = (flags & D3DCLEAR_ZBUFFER) != 0;
  if (clearDepth && drawTarget.depth == nullptr) return DDERR_NOZBUFFERHW;
  if ((flags & D3DCLEAR_TARGET) != 0 &&
      std::any_of(rects, rects + rectCount, [&](const D3DRECT& r) {
        return r.x1 <= 0 && r.y1 <= 0 && r.x2 >= drawTarget.width && r.y2 >= drawTarget.height;
      })) {
    // Noted before the drawing switch is looked at, so FrontReads counts the same frames whether
    // or not pixels are drawn.
    NotePictureCleared();
  }
  if (!Drawing()) return D3D_OK;
  // The observer gets the caller's rectangles, before they are clipped to the viewport.
  if (DeviceCallObserver* observer = GetDeviceCallObserver()) {
    observer->OnClear(rects, rectCount, flags, color, z);
  }
  // 64 bits keep position plus size from wrapping. A viewport at x 100, 200 wide, cuts a rectangle
  // from 50 to 150 down to 100 to 150.
  const int64_t left = parameters.x, top = parameters.y;
  const int64_t right = left + parameters.width, bottom = top + parameters.height;
  for (DWORD i = 0; i < rectCount; ++i) {
    const D3DRECT& r = rects[i];
    const int64_t x1 = std::max<int64_t>(r.x1, left), y1 = std::max<int64_t>(r.y1, top);
    const int64_t x2 = std::min<int64_t>(r.x2, right), y2 = std::min<int64_t>(r.y2, bottom);
    if (x1 >= x2 || y1 >= y2) continue;
    // The backend clips to the target itself.
    device->GetBackend().Clear(*target, static_cast<int>(x1), static_cast<int>(y1),
                               static_cast<int>(std::min<int64_t>(x2, drawTarget.width)),
                               static_cast<int>(std::min<int64_t>(y2, drawTarget.height)),
                               (flags & D3DCLEAR_TARGET) != 0, color, clearDepth, z);
  }
  return D3D_OK;
}

}  // namespace platform::d3d
