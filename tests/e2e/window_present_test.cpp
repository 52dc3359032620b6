// A shown run on the hardware device presents from the GPU: for every effect, the window's pixels
// as the X server has them (Xvfb, llvmpipe) match the software device's picture of the same frame
// (the frame traced in that run and replayed through the software device, so the moment is the
// same to the millisecond although a shown run goes on in real time), and a shown run's --stats
// count no pixels read back.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/demo_fixture.h"
#include "platform/capture/trace_replay.h"

// Last: it brings Xlib's macros.
#include "e2e/virtual_screen.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// PSNR of b against a over all channels, and where they differ most, for the message.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, std::string* worst);

struct ShownRun {
  std::string err;
  std::string problem;
  double psnr = 0.0;  // of the screen against the reference, the best seen
  std::string worst;
};

struct Child {
  pid_t pid = -1;
  std::filesystem::path errPath;
};

// The demo on the screen, on the hardware device, watching effect `effect`.
Child Start(const std::string& screenName, const DemoFolder& folder, int effect,
            const std::vector<std::string>& more, const char* keys) {
  Child child;
  child.errPath = folder.Path() / ("err-" + std::to_string(effect));
  std::vector<std::string> args = {
      ZORVAK_BIN, "--mode",  "1280x720x32", "--effect", std::to_string(effect),
      "--device", "hardware"};
  args.insert(args.end(), more.begin(), more.end());
  child.pid = fork();
  if (child.pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int err = open(child.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int out = open("/dev/null", O_WRONLY);
    dup2(err, 2);
    dup2(out, 1);
    if (chdir(folder.Path().c_str()) != 0) _exit(127);
    setenv("DISPLAY", screenName.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (keys != nullptr) setenv("ZORVAK_KEYS", keys, 1);
    unsetenv("WAYLAND_DISPLAY");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(ZORVAK_BIN, argv.data());
    _exit(127);
  }
  return child;
}

// Waits for the demo to end by itself (or, with terminate, after SIGTERM, as a session's end
// would ask it to); the problem, if any.
std::string Finish(const Child& child, bool terminate) {
  if (terminate) kill(child.pid, SIGTERM);
  int status = 0;
  for (int tries = 0; tries < 1200; ++tries) {
    if (waitpid(child.pid, &status, WNOHANG) == child.pid) {
      // Asked to end, the demo ends its run with an exit code of its own saying so; it must
      // still end by itself, not by a signal.
      const bool clean = WIFEXITED(status) && (terminate || WEXITSTATUS(status) == 0);
      return clean ? "" : "the demo ended with status " + std::to_string(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(child.pid, SIGKILL);
  waitpid(child.pid, &status, 0);
  return "the demo did not end in time";
}

// The run starts 2.5 s in, traces its first shown frame (frame 1: frame 0 is the loading picture)
// and pauses on it (Space at 2.5 s); the screen is grabbed until it shows that frame as the
// software device draws it, or for ten seconds after the frame was shown.
ShownRun RunAgainstTrace(const std::string& screenName, const DemoFolder& folder, int effect) {
  ShownRun run;
  const std::filesystem::path trace = folder.Path() / "frame.trace";
  const Child child =
      Start(screenName, folder, effect,
            {"--start-at", "2.5", "--stats", "--trace-frame", "1", trace.string()}, "2500:space");
  Display* display = XOpenDisplay(screenName.c_str());
  if (display == nullptr) run.problem = "cannot open " + screenName;
  // The frame has been shown once the demo reports how long its start took.
  bool shown = false;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (display != nullptr && !shown && std::chrono::steady_clock::now() < giveUp) {
    if (waitpid(child.pid, nullptr, WNOHANG) == child.pid) {
      run.problem = "the demo ended before it showed a frame";
      break;
    }
    shown = ReadWhole(child.errPath).find("seek from") != std::string::npos;
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (shown) {
    const auto software = platform::capture::ReplayTraceFile(
        trace.string(), {}, 1, platform::capture::ReplayDevice::kSoftware);
    if (!software.error.empty() || software.picture.width != kWidth ||
        software.picture.height != kHeight) {
      run.problem = "the traced frame does not replay: " + software.error;
    } else {
      run.psnr = -1.0;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (run.psnr < 35.0 && std::chrono::steady_clock::now() < until) {
        std::string worst;
        const double psnr =
            Psnr(software.picture.rgb, testsupport::GrabScreen(display, kWidth, kHeight), &worst);
        if (psnr > run.psnr) {
          run.psnr = psnr;
          run.worst = worst;
        }
        if (run.psnr < 35.0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  } else if (run.problem.empty()) {
    run.problem = "no frame was shown in time";
  }
  if (display != nullptr) XCloseDisplay(display);
  const std::string ended = Finish(child, true);
  if (run.problem.empty()) run.problem = ended;
  run.err = ReadWhole(child.errPath);
  return run;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, std::string* worst) {
  if (a.size() != b.size() || a.empty()) return 0.0;
  double squares = 0.0;
  int largest = -1;
  size_t at = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const int d = std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    squares += static_cast<double>(d) * d;
    if (d > largest) {
      largest = d;
      at = i / 3;
    }
  }
  char text[96];
  std::snprintf(text, sizeof text, "largest difference %d at (%zu, %zu)", largest,
                at % static_cast<size_t>(kWidth), at / static_cast<size_t>(kWidth));
  *worst = text;
  const double mean = squares / static_cast<double>(a.size());
  return mean == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

// The value of a column in the CSV's first row, or NAN where there is none.
double Column(const std::string& csv, const std::string& name) {
  std::istringstream lines(csv);
  std::string header, row;
  std::getline(lines, header);
  std::getline(lines, row);
  std::istringstream names(header), values(row);
  std::string column, value;
  while (std::getline(names, column, ',') && std::getline(values, value, ',')) {
    if (column == name) return std::strtod(value.c_str(), nullptr);
  }
  return NAN;
}

class WindowPicture : public ::testing::TestWithParam<int> {};

TEST_P(WindowPicture, IsTheSoftwareDevicesFrameAndNothingIsReadBack) {
  testsupport::VirtualScreen screen(kWidth, kHeight);
  ASSERT_FALSE(screen.Name().empty())
      << "Xvfb did not start; scripts/setup.sh installs it (Debian package xvfb)";
  XSetErrorHandler(testsupport::IgnoreXError);
  DemoFolder folder;
  const ShownRun traced = RunAgainstTrace(screen.Name(), folder, GetParam());
  ASSERT_TRUE(traced.problem.empty()) << traced.problem << "\n" << traced.err;
  // Drawn through OpenGL in the window, not by the software device after a fallback.
  EXPECT_EQ(traced.err.find("software device"), std::string::npos) << traced.err;
  std::printf(
      "effect %d: the hardware device's window against the software device's frame: "
      "%.1f dB, %s\n",
      GetParam(), traced.psnr, traced.worst.c_str());
  EXPECT_GE(traced.psnr, 35.0) << traced.worst;

  // A second of the effect from its start, nothing traced and no frame unseen (they draw nothing
  // and would thin the means): only the hardware device counts its calls, and none of them reads
  // pixels back.
  const std::filesystem::path stats = folder.Path() / "stats.csv";
  const Child child = Start(screen.Name(), folder, GetParam(),
                            {"--seconds", "1", "--stats", stats.string()}, nullptr);
  const std::string ended = Finish(child, false);
  ASSERT_EQ(ended, "") << ReadWhole(child.errPath);
  const std::string csv = ReadWhole(stats);
  EXPECT_GT(Column(csv, "draw_calls_per_frame"), 0.0) << csv;
  EXPECT_EQ(Column(csv, "bytes_read_per_frame"), 0.0) << csv;
  // Swaps are timed (how many came in half a second depends on the machine).
  EXPECT_FALSE(std::isnan(Column(csv, "swap_median_ms"))) << csv;
}

INSTANTIATE_TEST_SUITE_P(Effects, WindowPicture, ::testing::Range(1, 10),
                         [](const auto& info) { return "Effect" + std::to_string(info.param); });

// Where the window can have no 3.3 context (Mesa told to offer 3.0 at most), a shown run says so
// in one line and draws with the software device, by default and when asked for the hardware one.
TEST(WindowContext, WithoutA33ContextTheSoftwareDeviceDrawsAfterOneLine) {
  testsupport::VirtualScreen screen(640, 480);
  ASSERT_FALSE(screen.Name().empty())
      << "Xvfb did not start; scripts/setup.sh installs it (Debian package xvfb)";
  DemoFolder folder;
  // Mesa offers no 3.3 context here, as an old driver would.
  auto environment = testsupport::ShownOn(screen);
  environment["MESA_GL_VERSION_OVERRIDE"] = "3.0";
  for (const std::vector<std::string>& device :
       {std::vector<std::string>{}, std::vector<std::string>{"--device", "hardware"}}) {
    std::vector<std::string> args = {"--mode",    "640x480x32", "--effect", "2",
                                     "--seconds", "0.5",        "--stats",  "stats.csv"};
    args.insert(args.end(), device.begin(), device.end());
    const auto result = folder.Run(args, environment);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string line = "zorvak: no OpenGL 3.3 context for the window (";
    const size_t said = result.err.find(line);
    EXPECT_NE(said, std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(line, said + 1), std::string::npos) << result.err;  // once
    EXPECT_NE(result.err.find("drawing with the software device\n"), std::string::npos);
    const std::string stats = ReadWhole(folder.Path() / "stats.csv");
    EXPECT_NE(stats.find("\n2,"), std::string::npos) << stats;  // it ran and drew
    EXPECT_EQ(stats.find("draw_calls_per_frame"), std::string::npos) << stats;
  }
}

TEST(VsyncOption, TakesOnOrOff) {
  DemoFolder folder;
  const auto bad = folder.Run({"--headless", "--vsync", "sometimes"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("--vsync wants on or off, not 'sometimes'"), std::string::npos) << bad.err;
  for (const char* choice : {"on", "off"}) {
    const auto run = folder.Run({"--headless", "--seconds", "0.05", "--vsync", choice});
    EXPECT_EQ(run.exitCode, 0) << choice << ": " << run.err;
  }
}

}  // namespace
