// The browser build shows the demo; it does not record it or trace its frames (a page has no
// files of the viewer's to write), and asking for either ends with a message, as a bad option
// does. A headless run of the page (?frame=N: virtual time, no window) shows each frame it
// presents in the canvas instead, so the canvas ends on the run's last frame.
#include <thread>

#include "platform/capture/capture.h"
#include "platform/d3d/frame_observer.h"
#include "platform/has_threads.h"
#include "platform/web/window_system/page_canvas.h"

namespace platform::capture {

std::string StartRecording(const Options& options) {
  if (!options.recordPath.empty()) {
    return "--record: the browser build does not record; record with the native build";
  }
  if (options.headless) {
    d3d::AddFrameObserver([](const display::Frame& frame) {
      web::ShowFrameInPage(frame.pixels, frame.pitch, frame.width, frame.height,
                           frame.bitsPerPixel);
      // Without threads the run has the page's own thread: the page paints the frame and takes
      // its input meanwhile.
      if (!kHasThreads) std::this_thread::yield();
    });
  }
  return {};
}

std::string StopRecording() { return {}; }  // nothing is ever recorded here

std::string StartFrameTrace(const Options& options) {
  if (options.traceFrame < 0) return {};
  return "--trace-frame: the browser build does not write traces; trace with the native build";
}

}  // namespace platform::capture
