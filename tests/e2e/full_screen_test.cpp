// Full screen on an X server without a window manager (Xvfb): the demo's window covers the whole
// screen, as it does under a window manager that honours the full-screen request. Both devices:
// the hardware one draws into the window's own OpenGL context.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "e2e/demo_fixture.h"
#include "support/run_process.h"

// Last: it brings Xlib's macros.
#include "e2e/virtual_screen.h"

namespace {

using testsupport::FindWindow;
using testsupport::IgnoreXError;
using testsupport::Placement;
using testsupport::VirtualScreen;

class FullScreen : public ::testing::TestWithParam<const char*> {};

TEST_P(FullScreen, CoversTheScreenWithoutAWindowManager) {
  VirtualScreen screen(1280, 1024);
  ASSERT_FALSE(screen.Name().empty())
      << "Xvfb did not start; scripts/setup.sh installs it (Debian package xvfb)";
  Display* display = XOpenDisplay(screen.Name().c_str());
  ASSERT_NE(display, nullptr) << screen.Name();
  XSetErrorHandler(IgnoreXError);

  DemoFolder folder;
  testsupport::ProcessResult result;
  std::thread demo([&] {
    result = folder.Run({"--mode", "640x480x32", "--seconds", "4", "--device", GetParam()},
                        {{"DISPLAY", screen.Name()},
                         {"SDL_VIDEODRIVER", "x11"},
                         {"SDL_AUDIODRIVER", "dummy"},
                         {"WAYLAND_DISPLAY", ""}},
                        60);
  });
  std::optional<Placement> placed;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < giveUp) {
    placed = FindWindow(display, "Velgrim / Zorvak Team");
    if (placed && placed->viewable && placed->width == 1280) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  demo.join();
  XCloseDisplay(display);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  ASSERT_TRUE(placed.has_value()) << "the demo's window never showed";
  EXPECT_TRUE(placed->viewable);
  EXPECT_EQ(std::tie(placed->x, placed->y, placed->width, placed->height),
            std::make_tuple(0, 0, 1280, 1024));
}

INSTANTIATE_TEST_SUITE_P(Devices, FullScreen, ::testing::Values("hardware", "software"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
