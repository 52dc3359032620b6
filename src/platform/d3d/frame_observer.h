// Every frame the display shows also goes to the observers (capture, tests) before the clock
// moves; under the virtual clock, presenting a frame is what moves time on.
#pragma once

#include <functional>

#include "platform/d3d/display.h"

namespace platform::d3d {

using FrameObserver = std::function<void(const platform::display::Frame&)>;

// Returns an id for RemoveFrameObserver.
int AddFrameObserver(FrameObserver observer);
void RemoveFrameObserver(int id);

// Shows a finished frame: the display presents it, every observer sees it, then the virtual clock
// (when in use) moves on by one frame. Only 16- and 32-bit frames can be shown.
void PresentFrame(HWND window, const platform::display::Frame& frame, bool fullScreen);

// Whether presenting a frame now reads its pixels: it is shown by a display that shows frames, or
// an observer takes it. Where nothing does, its pixels may still be in the making as it is
// presented.
bool PresentReadsPixels();

// Whether this window's frames can be shown as DrawnFrames (the display has the device's context).
bool PresentsDrawnFrames(HWND window);

// Shows a frame that stays on the GPU, as PresentFrame shows one of pixels: the observers, if any,
// get its pixels from pixels(), which is called only for them.
void PresentDrawnFrame(HWND window, const platform::display::DrawnFrame& frame, bool fullScreen,
                       const std::function<platform::display::Frame()>& pixels);

// How a frame of pixels reaches a window that shows DrawnFrames (the device that owns the window's
// context sends it up and draws it); null when none does.
using FrameUploader =
    std::function<void(const platform::display::Frame& frame, int outputWidth, int outputHeight)>;
void SetFrameUploader(FrameUploader uploader);

// The presents that clear a new device's buffers before its first scene are shown but take no
// virtual time: virtual time 0 is the moment the first drawn frame is shown, so a run of S seconds
// at F frames per second is S x F frames from that one on. A device holds the clock when it is
// created and releases it when its first scene begins.
void HoldClockUntilFirstScene();
void ReleaseClockHold();

}  // namespace platform::d3d
