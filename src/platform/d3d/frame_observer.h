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

}  // namespace platform::d3d
