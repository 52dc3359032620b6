// The browser build shows the demo; it does not record it or trace its frames (a page has no
// files of the viewer's to write). Asking for either ends with a message, as a bad option does.
#include "platform/capture/capture.h"

namespace platform::capture {

std::string StartRecording(const Options& options) {
  if (options.recordPath.empty()) return {};
  return "--record: the browser build does not record; record with the native build";
}

std::string StartFrameTrace(const Options& options) {
  if (options.traceFrame < 0) return {};
  return "--trace-frame: the browser build does not write traces; trace with the native build";
}

}  // namespace platform::capture
