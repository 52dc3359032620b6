// The F1 overlay: what it says, and that it reaches the screen only: not a recording, and not the
// shown picture that the next frame's zoom or stretch reads back.
#include "shell/playback_overlay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/d3d/device.h"
#include "platform/d3d/hardware_draw.h"
#include "platform/options.h"
#include "render/renderer.h"
#include "sequencing/commands.h"
#include "sequencing/effect.h"
#include "sequencing/sequencer.h"
#include "shell/app_state.h"
#include "shell/fake_display.h"
#include "shell/playback_settings.h"

namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
constexpr uint32_t kPicture = 0x00408060;  // the effect's picture under the overlay

// Keeps a copy of the frame it is given to show.
class ShowingDisplay : public FakeDisplay {
 public:
  std::vector<uint32_t> shown;
  void Present(HWND, const platform::display::Frame& frame, bool) override {
    shown.assign(static_cast<size_t>(frame.width) * frame.height, 0);
    for (int y = 0; y < frame.height; ++y) {
      std::memcpy(
          &shown[static_cast<size_t>(y) * frame.width],
          static_cast<const uint8_t*>(frame.pixels) + static_cast<ptrdiff_t>(y) * frame.pitch,
          static_cast<size_t>(frame.width) * 4);
    }
  }
};

// Full screen or a window (whose surfaces take the desktop's pixel size, not the mode's), on the
// software or the hardware device (whose pictures live on the GPU as well).
struct Display {
  bool windowed;
  bool hardware;
};

class PlaybackOverlayTest : public ::testing::TestWithParam<Display> {
 protected:
  void SetUp() override {
    platform::GetOptions().headless = true;
    // Headless runs draw in software unless the hardware device is asked for by name.
    if (GetParam().hardware) platform::GetOptions().device = platform::DeviceChoice::kHardware;
    auto display = std::make_unique<ShowingDisplay>();
    display->modes = {{kWidth, kHeight, 32, 60}};
    display_ = display.get();
    platform::display::SetDisplay(std::move(display));
    const int device = GetParam().hardware ? kDeviceHardware : kDeviceSoftware;
    if (GetParam().windowed) {
      ASSERT_NE(renderer_.InitWindowed(kWidth, kHeight, device, "overlay", nullptr, SW_SHOWNORMAL,
                                       DefWindowProcA),
                nullptr);
    } else {
      HWND window = CreateWindowExA(0, "static", "overlay", WS_OVERLAPPEDWINDOW, 0, 0, kWidth,
                                    kHeight, nullptr, nullptr, nullptr, nullptr);
      ASSERT_EQ(renderer_.InitFullScreen(kWidth, kHeight, 32, window, device), 0);
    }
    if (GetParam().hardware &&
        dynamic_cast<platform::d3d::HardwareDraw*>(
            &static_cast<platform::d3d::Device*>(renderer_.Device())->GetBackend()) == nullptr) {
      GTEST_SKIP() << "no OpenGL 3.3 context here";
    }
    chosenMode = DisplayMode{kWidth, kHeight, 32};
    platform::clock::UseVirtualClock(60);
    ResetSequencer();
    ToggleOverlay();  // on
  }
  void TearDown() override {
    ToggleOverlay();  // off again
    playbackSettings.shown = false;
    platform::GetOptions().device = platform::DeviceChoice::kDefault;
    ResetSequencer();
    renderer_.Shutdown();
    platform::display::SetDisplay(nullptr);
  }

  // Draws the effect's picture, then presents it as the main loop does.
  void PresentPicture() {
    D3DRECT rect = {0, 0, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
    renderer_.Viewport()->Clear2(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kPicture, 1.0f, 0);
    PresentDemoFrame();
  }

  static uint32_t Rgb(uint32_t pixel) { return pixel & 0x00FFFFFFu; }

  // Pixels of the frame shown that differ from the picture: {inside the overlay's corner, outside}.
  std::pair<int, int> ChangedShownPixels() const {
    int inside = 0, outside = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        if (Rgb(display_->shown[y * kWidth + x]) == kPicture) continue;
        (x < kWidth * 3 / 4 && y < kHeight * 3 / 4 ? inside : outside) += 1;
      }
    }
    return {inside, outside};
  }

  // The mode-sized picture of a surface from (left, top).
  std::vector<uint32_t> Picture(IDirectDrawSurface4* surface, int left = 0, int top = 0) {
    DDSURFACEDESC2 desc = {};
    desc.size = sizeof(desc);
    std::vector<uint32_t> pixels;
    EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    for (uint32_t y = 0; y < kHeight; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(
          static_cast<const uint8_t*>(desc.surface) + static_cast<ptrdiff_t>(top + y) * desc.pitch);
      for (uint32_t x = 0; x < kWidth; ++x) pixels.push_back(Rgb(row[left + x]));
    }
    surface->Unlock(nullptr);
    return pixels;
  }

  // The pictures the next frame may build on: full screen the front buffer; a window's back
  // buffer, and its place on the desktop's surface.
  std::vector<std::vector<uint32_t>> PicturesReadBack() {
    if (!GetParam().windowed) return {Picture(renderer_.Primary())};
    POINT origin = {0, 0};
    ClientToScreen(renderer_.window, &origin);
    return {Picture(renderer_.BackBuffer()), Picture(renderer_.Primary(), origin.x, origin.y)};
  }

  ShowingDisplay* display_ = nullptr;
  Renderer& renderer_ = TheRenderer();
};

}  // namespace

TEST_P(PlaybackOverlayTest, SaysTheEffectAndTheLastFiveCommandsWithTheirSources) {
  // Six commands that touch no effect object (a switch only raises the activation the next
  // frame makes): the oldest drops out of the list.
  effectTable.count = kEffectSlots;
  DispatchCommand(1, 0, 0, CommandSource::kMusic);
  DispatchCommand(33, 0, 0, CommandSource::kScript);
  DispatchCommand(55, 0, 0, CommandSource::kKey);
  DispatchCommand(32, 0, 0, CommandSource::kMusic);
  DispatchCommand(3, 0, 0, CommandSource::kMusic);
  DispatchCommand(39, 0, 0, CommandSource::kScript);
  ApplyHandedOverCommands();

  const std::vector<std::string> lines = OverlayLines();
  auto find = [&](const std::string& what) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find(what) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
  };
  EXPECT_EQ(find("song "), 0);
  EXPECT_GE(find("not playing"), 0) << "no music was started";
  EXPECT_GE(find("effect 3 fountain"), 0);
  EXPECT_GE(find("frames/s"), 0);
  const int listed = find("last commands:");
  ASSERT_GE(listed, 0);
  const char* expected[] = {"script 33", "key    55", "music  32", "music  3", "script 39"};
  ASSERT_EQ(lines.size(), static_cast<size_t>(listed) + 1 + std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_NE(lines[listed + 1 + i].find(expected[i]), std::string::npos) << lines[listed + 1 + i];
  }
  effectTable.count = 0;
}

TEST_P(PlaybackOverlayTest, ReachesTheScreenButNeitherARecordingNorThePictureReadBack) {
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown run" : "recording");
    playbackSettings.shown = shown;
    PresentPicture();
    const auto [inside, outside] = ChangedShownPixels();
    EXPECT_EQ(outside, 0);
    if (shown) {
      // A darkened box with light text.
      EXPECT_GT(inside, 1000);
      int light = 0;
      for (uint32_t pixel : display_->shown) light += (Rgb(pixel) & 0xFF) > 0xC0 ? 1 : 0;
      EXPECT_GT(light, 50);
    } else {
      EXPECT_EQ(inside, 0);
    }
    for (const std::vector<uint32_t>& picture : PicturesReadBack()) {
      for (uint32_t pixel : picture) ASSERT_EQ(pixel, kPicture);
    }
  }
}

// Paused, the picture shown last is shown again: full screen that is the front buffer, not the
// older frame a flip left in the back buffer.
TEST_P(PlaybackOverlayTest, AHeldPictureIsThePictureShownLast) {
  ToggleOverlay();  // off: the frame rate it shows may change between two frames
  playbackSettings.shown = true;
  D3DRECT rect = {0, 0, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
  for (const uint32_t colour : {0x00102030u, kPicture}) {
    renderer_.Viewport()->Clear2(1, &rect, D3DCLEAR_TARGET, colour, 1.0f, 0);
    PresentDemoFrame();
  }
  display_->shown.clear();
  ShowHeldPicture();
  ASSERT_EQ(display_->shown.size(), static_cast<size_t>(kWidth) * kHeight);
  for (uint32_t pixel : display_->shown) ASSERT_EQ(Rgb(pixel), kPicture);
  ToggleOverlay();
}

INSTANTIATE_TEST_SUITE_P(Displays, PlaybackOverlayTest,
                         ::testing::Values(Display{false, false}, Display{true, false},
                                           Display{false, true}, Display{true, true}),
                         [](const auto& info) {
                           return std::string(info.param.windowed ? "Windowed" : "FullScreen") +
                                  (info.param.hardware ? "Hardware" : "Software");
                         });
