// replay: draws a frame trace again through our own device and writes the back buffer at its
// `present` as a PNG.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "inspect_command.h"
#include "platform/capture/png_file.h"
#include "platform/capture/trace_replay.h"
#include "platform/raster/raster.h"
#include "platform/raster/workers.h"

namespace {

// "WxH" with both sides positive.
bool ParseSize(const std::string& text, platform::capture::ReplaySize& size) {
  // Splits at the first x, so "640x480x2" leaves "480x2" for the height and fails because parsing
  // stops before the end.
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  const char* begin = text.data();
  const char* end = begin + text.size();
  int width = 0, height = 0;
  const auto w = std::from_chars(begin, begin + x, width);
  const auto h = std::from_chars(begin + x + 1, end, height);
  // from_chars stops quietly at the first character that doesn't fit, so the end pointers must be
  // checked too: "64ax48" parses 64 without an error code but stops short of the x.
  if (w.ec != std::errc() || w.ptr != begin + x || h.ec != std::errc() || h.ptr != end)
    return false;
  // from_chars accepts a minus sign, so "-640x480" gets this far. The caller's size is set only
  // after this last check.
  if (width <= 0 || height <= 0) return false;
  size = {width, height};
  return true;
}

// A whole number from low to high.
bool ParseCount(const std::string& text, int low, int high, int& value) {
  // The value is written before the range check: with a high of 100000, "250000" stores 250000 and
  // returns false. Callers must not use it after a failure.
  const char* end = text.data() + text.size();
  const auto parsed = std::from_chars(text.data(), end, value);
  return parsed.ec == std::errc() && parsed.ptr == end && value >= low && value <= high;
}

// Takes a copy, so sorting leaves the caller's order alone. Needs at least one value: 5, 1, 3
// gives 3, and 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

// Options and file names may come in any order, and a repeated option overrides the earlier one.
// Results are printed only after the PNG has been written, so a failed replay or write shows no
// timing.
int RunReplayCommand(const std::vector<std::string>& arguments) {
  const InspectCommand& self = *FindInspectCommand("replay");
  platform::capture::ReplaySize size;
  int repeat = 1;
  int threads = 0;  // the machine's cores
  bool timed = false;
  bool figures = false;
  platform::capture::ReplayDevice device = platform::capture::ReplayDevice::kSoftware;
  std::vector<std::string> files;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    const bool takesValue =
        option == "--size" || option == "--repeat" || option == "--threads" || option == "--device";
    // This check must stay ahead of the branches below: each reads its value with ++i, which would
    // run past the end if the option came last.
    if (takesValue && i + 1 == arguments.size()) {
      return ReportUsage(self, option + (option == "--size"     ? " needs WxH"
                                         : option == "--device" ? " needs hardware or software"
                                                                : " needs a count"));
    }
    if (option == "--size") {
      if (!ParseSize(arguments[++i], size)) {
        return ReportUsage(
            self, "--size takes WxH with both sides positive, not \"" + arguments[i] + "\"");
      }
    } else if (option == "--repeat") {
      if (!ParseCount(arguments[++i], 1, 100000, repeat)) {
        return ReportUsage(self,
                           "--repeat takes a count from 1 to 100000, not \"" + arguments[i] + "\"");
      }
      // Asking for a repeat count turns the timing on, even when the count is 1.
      timed = true;
    } else if (option == "--threads") {
      if (!ParseCount(arguments[++i], 1, raster::kMaxThreads, threads)) {
        return ReportUsage(self, "--threads takes a count from 1 to " +
                                     std::to_string(raster::kMaxThreads) + ", not \"" +
                                     arguments[i] + "\"");
      }
    } else if (option == "--device") {
      const std::string& kind = arguments[++i];
      if (kind != "hardware" && kind != "software") {
        return ReportUsage(self, "--device takes hardware or software, not \"" + kind + "\"");
      }
      device = kind == "hardware" ? platform::capture::ReplayDevice::kHardware
                                  : platform::capture::ReplayDevice::kSoftware;
    } else if (option == "--figures") {
      figures = true;
    } else {
      // Whatever is not a known option counts as a file name: the first is the trace, the second
      // the PNG.
      files.push_back(option);
    }
  }
  if (files.size() != 2) return ReportUsage(self, "expects a trace file and an output PNG");
  const bool hardware = device == platform::capture::ReplayDevice::kHardware;
  // The pool is installed by address, so it is declared at function level to outlive the replay
  // and the ThreadCount call below.
  raster::WorkerPool workers(threads);
  raster::InstallWorkers(&workers);
  // Mesa's llvmpipe takes its thread count from the environment when the context is made, so
  // both devices can be given the same number of threads.
  if (hardware && threads > 0) setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
  // Failure comes back as text: an empty error means the picture can be written.
  const platform::capture::ReplayResult result =
      platform::capture::ReplayTraceFile(files[0], size, repeat, device);
  if (!result.error.empty()) return ReportError(result.error);
  const std::string error = platform::capture::WritePng(files[1], result.picture);
  if (!error.empty()) return ReportError(error);
  if (timed) {
    const char* lpThreads = std::getenv("LP_NUM_THREADS");
    // For hardware the count is read back from the environment, so 0 means that LP_NUM_THREADS is
    // unset or not a number, not that no threads ran.
    const int used =
        hardware ? (lpThreads != nullptr ? std::atoi(lpThreads) : 0) : raster::ThreadCount();
    // Seconds become milliseconds: a median of 0.0125 prints as 12.500 ms.
    std::printf("%.3f ms median of %d draws with %d threads\n", Median(result.drawSeconds) * 1000.0,
                repeat, used);
  }
  // With the software device, --figures is accepted but prints nothing.
  if (figures && hardware) {
    const gl::Figures& f = result.figures;
    std::printf(
        "draw calls %llu, state changes %llu, bytes uploaded %llu (target pixels %llu), bytes "
        "read %llu\n",
        static_cast<unsigned long long>(f.drawCalls),
        static_cast<unsigned long long>(f.stateChanges),
        static_cast<unsigned long long>(f.bytesUploaded),
        static_cast<unsigned long long>(f.targetBytesUploaded),
        static_cast<unsigned long long>(f.bytesRead));
  }
  return 0;
}
