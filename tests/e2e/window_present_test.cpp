// A shown run on the hardware device presents from the GPU: for every effect, the window's pixels
// as the X server has them (Xvfb, llvmpipe) match the software device's window at the same moment,
// and --stats counts no pixels read back. Each run starts 2.5 s in (unseen until then) and pauses
// on its first shown frame, so both devices hold the same moment on the screen.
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

struct ShownRun {
  std::vector<uint8_t> screen;  // RGB, what the screen held while the run was paused
  std::string err;
  std::string stats;  // the --stats CSV
  std::string problem;
};

// Runs the demo on the screen, watching effect `effect` from 2.5 s in, paused there (Space at
// 2.5 s); grabs the screen once the held picture is there, then ends the run as a window
// manager's close would (SIGTERM, which SDL turns into a quit).
ShownRun RunAndGrab(const std::string& screenName, const DemoFolder& folder, int effect,
                    const std::string& device) {
  ShownRun run;
  const std::filesystem::path errPath = folder.Path() / ("err-" + device);
  const std::filesystem::path statsPath = folder.Path() / ("stats-" + device + ".csv");
  const std::string effectText = std::to_string(effect);
  const pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int out = open("/dev/null", O_WRONLY);
    dup2(err, 2);
    dup2(out, 1);
    if (chdir(folder.Path().c_str()) != 0) _exit(127);
    setenv("DISPLAY", screenName.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("ZORVAK_KEYS", "2500:space", 1);
    unsetenv("WAYLAND_DISPLAY");
    execl(ZORVAK_BIN, ZORVAK_BIN, "--mode", "1280x720x32", "--effect", effectText.c_str(),
          "--start-at", "2.5", "--device", device.c_str(), "--stats", statsPath.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  Display* display = XOpenDisplay(screenName.c_str());
  if (display == nullptr) {
    run.problem = "cannot open " + screenName;
  }
  // The first shown frame is out once the demo reports how long its start took.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  bool started = false;
  while (display != nullptr && !started && std::chrono::steady_clock::now() < giveUp) {
    if (waitpid(child, nullptr, WNOHANG) == child) {
      run.problem = "the demo ended before it showed a frame";
      break;
    }
    started = ReadWhole(errPath).find("seek from") != std::string::npos;
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (started) {
    // The paused run presents the held picture again and again: two grabs alike are it.
    std::vector<uint8_t> last;
    for (int tries = 0; tries < 100; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::vector<uint8_t> now = testsupport::GrabScreen(display, kWidth, kHeight);
      if (!now.empty() && now == last) {
        run.screen = std::move(now);
        break;
      }
      last = std::move(now);
    }
    if (run.screen.empty()) run.problem = "the screen never held still";
  } else if (run.problem.empty()) {
    run.problem = "no frame was shown in time";
  }
  if (display != nullptr) XCloseDisplay(display);
  kill(child, SIGTERM);
  int status = 0;
  bool ended = false;
  for (int tries = 0; tries < 600 && !ended; ++tries) {
    ended = waitpid(child, &status, WNOHANG) == child;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    if (run.problem.empty()) run.problem = "the demo did not end when asked";
  } else if (run.problem.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    run.problem = "the demo ended with status " + std::to_string(status);
  }
  run.err = ReadWhole(errPath);
  run.stats = ReadWhole(statsPath);
  return run;
}

// PSNR of b against a over all channels, and where they differ most, for the message.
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

TEST_P(WindowPicture, MatchesTheSoftwareDevicesWindowAndNothingIsReadBack) {
  testsupport::VirtualScreen screen(kWidth, kHeight);
  ASSERT_FALSE(screen.Name().empty())
      << "Xvfb did not start; scripts/setup.sh installs it (Debian package xvfb)";
  XSetErrorHandler(testsupport::IgnoreXError);
  DemoFolder folder;
  const ShownRun software = RunAndGrab(screen.Name(), folder, GetParam(), "software");
  ASSERT_TRUE(software.problem.empty()) << software.problem << "\n" << software.err;
  const ShownRun hardware = RunAndGrab(screen.Name(), folder, GetParam(), "hardware");
  ASSERT_TRUE(hardware.problem.empty()) << hardware.problem << "\n" << hardware.err;

  // The hardware run drew through OpenGL (only then are its calls counted), in the window.
  EXPECT_EQ(hardware.err.find("software device"), std::string::npos) << hardware.err;
  EXPECT_GT(Column(hardware.stats, "draw_calls_per_frame"), 0.0) << hardware.stats;
  EXPECT_EQ(Column(hardware.stats, "bytes_read_per_frame"), 0.0) << hardware.stats;
  EXPECT_GT(Column(hardware.stats, "swap_median_ms"), 0.0) << hardware.stats;

  std::string worst;
  const double psnr = Psnr(software.screen, hardware.screen, &worst);
  std::printf(
      "effect %d: the hardware device's window against the software device's: %.1f dB, "
      "%s\n",
      GetParam(), psnr, worst.c_str());
  EXPECT_GE(psnr, 35.0) << worst;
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
  for (const std::vector<std::string>& device :
       {std::vector<std::string>{}, std::vector<std::string>{"--device", "hardware"}}) {
    std::vector<std::string> args = {"--mode",    "640x480x32", "--effect", "2",
                                     "--seconds", "0.5",        "--stats",  "stats.csv"};
    args.insert(args.end(), device.begin(), device.end());
    const auto result = folder.Run(args, {{"DISPLAY", screen.Name()},
                                          {"SDL_VIDEODRIVER", "x11"},
                                          {"SDL_AUDIODRIVER", "dummy"},
                                          {"WAYLAND_DISPLAY", ""},
                                          {"MESA_GL_VERSION_OVERRIDE", "3.0"}});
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
