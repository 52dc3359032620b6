// replay: draws a frame trace again through our own device and writes the back buffer at its
// `present` as a PNG.
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "inspect_command.h"
#include "platform/capture/png_file.h"
#include "platform/capture/trace_replay.h"

namespace {

// "WxH" with both sides positive.
bool ParseSize(const std::string& text, platform::capture::ReplaySize& size) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  const char* begin = text.data();
  const char* end = begin + text.size();
  int width = 0, height = 0;
  const auto w = std::from_chars(begin, begin + x, width);
  const auto h = std::from_chars(begin + x + 1, end, height);
  if (w.ec != std::errc() || w.ptr != begin + x || h.ec != std::errc() || h.ptr != end)
    return false;
  if (width <= 0 || height <= 0) return false;
  size = {width, height};
  return true;
}

}  // namespace

int RunReplayCommand(const std::vector<std::string>& arguments) {
  const InspectCommand& self = *FindInspectCommand("replay");
  platform::capture::ReplaySize size;
  platform::capture::ReplayDevice device = platform::capture::ReplayDevice::kSoftware;
  bool figures = false;
  std::vector<std::string> files;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--device") {
      if (i + 1 == arguments.size())
        return ReportUsage(self, "--device needs hardware or software");
      const std::string& kind = arguments[++i];
      if (kind != "hardware" && kind != "software") {
        return ReportUsage(self, "--device takes hardware or software, not \"" + kind + "\"");
      }
      device = kind == "hardware" ? platform::capture::ReplayDevice::kHardware
                                  : platform::capture::ReplayDevice::kSoftware;
    } else if (arguments[i] == "--figures") {
      figures = true;
    } else if (arguments[i] == "--size") {
      if (i + 1 == arguments.size()) return ReportUsage(self, "--size needs WxH");
      if (!ParseSize(arguments[++i], size)) {
        return ReportUsage(
            self, "--size takes WxH with both sides positive, not \"" + arguments[i] + "\"");
      }
    } else {
      files.push_back(arguments[i]);
    }
  }
  if (files.size() != 2) return ReportUsage(self, "expects a trace file and an output PNG");
  const platform::capture::ReplayResult result =
      platform::capture::ReplayTraceFile(files[0], size, device);
  if (!result.error.empty()) return ReportError(result.error);
  if (figures) {
    const gl::Figures& f = result.figures;
    std::printf("draw calls %llu, state changes %llu, bytes uploaded %llu, bytes read %llu\n",
                static_cast<unsigned long long>(f.drawCalls),
                static_cast<unsigned long long>(f.stateChanges),
                static_cast<unsigned long long>(f.bytesUploaded),
                static_cast<unsigned long long>(f.bytesRead));
  }
  const std::string error = platform::capture::WritePng(files[1], result.picture);
  if (!error.empty()) return ReportError(error);
  return 0;
}
