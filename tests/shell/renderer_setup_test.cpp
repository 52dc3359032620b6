// Display and device set-up against fake displays: the mode list, the failure messages and the
// quiet fallback to the software device.
#include <gtest/gtest.h>

#include <string>

#include "platform/options.h"
#include "render/renderer.h"
#include "shell/fake_display.h"

namespace {

using platform::display::ModeInfo;

// Each test installs its own fake display before it sets up a renderer. The renderers are locals
// of the test body, so they are destroyed before TearDown takes the display away.
class RendererSetupTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::GetOptions().headless = true; }
  void TearDown() override { platform::display::SetDisplay(nullptr); }

  // For InitFullScreen, which takes its window from the caller; InitWindowed makes and returns its
  // own.
  static HWND MakeWindow() {
    return CreateWindowExA(0, "static", "test", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                           nullptr, nullptr, nullptr);
  }
};

// The refresh rate is not part of the text, so 640x480x32 at 60, 75 and 85 Hz all read the same.
std::string ModeText(const DisplayMode& m) {
  return std::to_string(m.width) + "x" + std::to_string(m.height) + "x" +
         std::to_string(m.bitsPerPixel);
}

}  // namespace

// Of the five modes offered only the 8-bit one is dropped. The other four keep the display's
// order, the three equal texts first.
TEST_F(RendererSetupTest, ModeListKeepsRefreshRateDuplicatesAndSkipsPalettedModes) {
  FakeDisplay::Install({{640, 480, 32, 60},
                        {640, 480, 32, 75},
                        {640, 480, 8, 60},
                        {640, 480, 32, 85},
                        {800, 600, 16, 60}});
  Renderer renderer;
  const DisplayMode* modes = nullptr;
  const int count = renderer.GetModes(&modes);
  // An ASSERT, because the lines below read four entries and must not run with a shorter list.
  ASSERT_EQ(count, 4);
  EXPECT_EQ(ModeText(modes[0]), "640x480x32");
  EXPECT_EQ(ModeText(modes[1]), "640x480x32");
  EXPECT_EQ(ModeText(modes[2]), "640x480x32");
  EXPECT_EQ(ModeText(modes[3]), "800x600x16");
}

TEST_F(RendererSetupTest, ModeListKeepsAtMost256Entries) {
  std::vector<ModeInfo> many;
  // The rates run from 50 to 349, so no two modes offered are equal and only the limit can shorten
  // the list.
  for (uint32_t i = 0; i < 300; ++i) many.push_back({640, 480, 32, 50 + i});
  FakeDisplay::Install(many);
  Renderer renderer;
  const DisplayMode* modes = nullptr;
  EXPECT_EQ(renderer.GetModes(&modes), kMaxDisplayModes);
}

TEST_F(RendererSetupTest, UnofferedFullScreenModeFailsBeforeAnyObjectExists) {
  FakeDisplay::Install({{640, 480, 32, 60}});
  Renderer renderer;
  renderer.exitOnError = 0;  // report and return instead of ending the process
  ::testing::internal::CaptureStderr();
  EXPECT_NE(renderer.InitFullScreen(800, 600, 32, MakeWindow(), kDeviceHardware), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The text is matched exactly as the renderer writes it, spelling included.
  EXPECT_NE(err.find("Video Mode not suported"), std::string::npos) << err;
  EXPECT_EQ(renderer.directDraw4, nullptr);
  EXPECT_EQ(renderer.device, nullptr);
}

TEST_F(RendererSetupTest, WindowedSetUpOnAPalettedDesktopStops) {
  FakeDisplay& display = FakeDisplay::Install({{640, 480, 32, 60}});
  // A window takes the desktop's pixel size, so the 8-bit desktop stops the set-up although the
  // mode offered has 32 bits.
  display.desktop = {1024, 768, 8, 60};
  Renderer renderer;
  renderer.exitOnError = 0;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(renderer.InitWindowed(640, 480, kDeviceSoftware, "t", nullptr, SW_SHOW, DefWindowProcA),
            nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("modo paletizado(Inicia)"), std::string::npos) << err;
}

TEST_F(RendererSetupTest, WindowedSetUpFallsBackQuietlyToTheSoftwareDevice) {
  FakeDisplay& display = FakeDisplay::Install({{640, 480, 32, 60}});
  display.hardware = false;
  // exitOnError keeps its default of 1 here: a hardware attempt that reported its failure in the
  // usual way would end the test process. The checks at the end also require that exitOnError and
  // quiet hold their normal values after the fallback.
  Renderer renderer;
  ::testing::internal::CaptureStderr();
  HWND window = renderer.InitWindowed(640, 480, kDeviceHardwareElseSoftware, "fallback", nullptr,
                                      SW_SHOW, DefWindowProcA);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(window, nullptr);
  EXPECT_NE(renderer.device, nullptr);
  EXPECT_EQ(err, "");  // the failed hardware attempt shows nothing
  EXPECT_EQ(renderer.exitOnError, 1);
  EXPECT_EQ(renderer.quiet, 0);
}

// The fake refuses a step by its name. CreateSurface is listed twice because full-screen and
// windowed set-up report it with different messages.
TEST_F(RendererSetupTest, EveryRefusedStepReportsItsOwnMessage) {
  struct Case {
    const char* step;
    const char* message;
    bool windowed;
  };
  const Case cases[] = {
      {"SetCooperativeLevel", "SetCooperativeLevel(Inicia)", false},
      {"SetDisplayMode", "SetDisplayMode(Inicia)", false},
      {"CreateSurface", "CreateSurface(Inicia)", false},
      {"AddAttachedSurface", "AddAttachedSurface(Inicia Zbuffer)", false},
      {"CreateDevice", "no 3d hardware??", false},
      {"CreateViewport", "CreateViewport(preparaviewport", false},
      {"CreateClipper", "CreateClipper(Inicia)", true},
      {"CreateSurface", "CreateSurface1(Inicia)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    // A new fake and a new renderer for each case, so neither an earlier refusal nor a
    // half-finished set-up carries over.
    FakeDisplay& display = FakeDisplay::Install({{640, 480, 32, 60}});
    display.refused.insert(c.step);
    Renderer renderer;
    renderer.exitOnError = 0;
    ::testing::internal::CaptureStderr();
    if (c.windowed) {
      EXPECT_EQ(renderer.InitWindowed(640, 480, kDeviceSoftware, c.step, nullptr, SW_SHOW,
                                      DefWindowProcA),
                nullptr);
    } else {
      EXPECT_NE(renderer.InitFullScreen(640, 480, 32, MakeWindow(), kDeviceSoftware), 0);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("DX ERROR: ") + c.message), std::string::npos) << err;
  }
}

TEST_F(RendererSetupTest, DeviceOptionThreeIsRefused) {
  FakeDisplay::Install({{640, 480, 32, 60}});
  Renderer renderer;
  renderer.exitOnError = 0;
  ::testing::internal::CaptureStderr();
  // The mode is offered and no step is refused, which leaves the device option as the cause of the
  // failure.
  EXPECT_NE(renderer.InitFullScreen(640, 480, 32, MakeWindow(), kDeviceReserved), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("option not suported yet"),
            std::string::npos);
}

TEST_F(RendererSetupTest, FailEndsTheProcessWithCodeOneByDefault) {
  FakeDisplay::Install({{640, 480, 32, 60}});
  // The block runs in a child process, whose exit code and error output are checked. The renderer
  // is built there with exitOnError untouched, and 1024x768 is not among the modes offered.
  EXPECT_EXIT(
      {
        Renderer renderer;
        renderer.InitFullScreen(1024, 768, 32, MakeWindow(), kDeviceHardware);
      },
      ::testing::ExitedWithCode(1), "DX ERROR: Video Mode not suported");
}
