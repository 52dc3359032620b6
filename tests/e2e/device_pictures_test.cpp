// The two devices draw the same pictures: a busy frame of every effect, traced from a headless run,
// replayed through the software device and the hardware (OpenGL) device, must agree to 40 dB PSNR;
// and a headless run with --device hardware records what the software device records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/demo_fixture.h"
#include "platform/capture/png_file.h"
#include "platform/capture/trace_replay.h"
#include "platform/gl/context.h"

namespace {

using platform::capture::ReplayDevice;
using platform::capture::RgbImage;

// PSNR of b against a over the RGB channels, and the worst pixels named, for a failure message.
struct Comparison {
  double psnr = 0;
  std::string worst;
};

Comparison Compare(const RgbImage& a, const RgbImage& b) {
  Comparison c;
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) {
    c.worst = "the pictures differ in size";
    return c;
  }
  double squares = 0;
  struct Pixel {
    int difference;
    size_t index;
  };
  std::vector<Pixel> pixels;
  for (size_t i = 0; i < a.rgb.size(); i += 3) {
    int worst = 0;
    for (size_t k = 0; k < 3; ++k) {
      const int d = static_cast<int>(a.rgb[i + k]) - static_cast<int>(b.rgb[i + k]);
      squares += static_cast<double>(d) * d;
      worst = std::max(worst, std::abs(d));
    }
    if (worst > 0) pixels.push_back({worst, i / 3});
  }
  const double mean = squares / static_cast<double>(a.rgb.size());
  c.psnr = mean == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
  std::sort(pixels.begin(), pixels.end(),
            [](const Pixel& p, const Pixel& q) { return p.difference > q.difference; });
  std::ostringstream out;
  out << pixels.size() << " pixels differ; worst:";
  for (size_t n = 0; n < std::min<size_t>(pixels.size(), 8); ++n) {
    const size_t i = pixels[n].index;
    char text[96];
    std::snprintf(text, sizeof(text), " (%zu,%zu) software #%02x%02x%02x hardware #%02x%02x%02x",
                  i % a.width, i / a.width, a.rgb[3 * i], a.rgb[3 * i + 1], a.rgb[3 * i + 2],
                  b.rgb[3 * i], b.rgb[3 * i + 1], b.rgb[3 * i + 2]);
    out << text;
  }
  c.worst = out.str();
  return c;
}

class EveryEffect : public ::testing::TestWithParam<int> {};

TEST_P(EveryEffect, ABusyFrameIsTheSameThroughBothDevices) {
  const int effect = GetParam();
  DemoFolder folder;
  // Frame 150 is two and a half seconds into the effect: well into its motion.
  const auto run = folder.Run({"--headless", "--effect", std::to_string(effect), "--seconds", "2.6",
                               "--trace-frame", "150", "frame.trace"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string trace = (folder.Path() / "frame.trace").string();
  // The trace's own 640 x 480, and replayed at 1920 x 1080, where the vertices land on other
  // sub-pixel positions.
  for (const platform::capture::ReplaySize size :
       {platform::capture::ReplaySize{}, platform::capture::ReplaySize{1920, 1080}}) {
    const std::string name = size.width == 0 ? "640x480" : "1920x1080";
    const auto software =
        platform::capture::ReplayTraceFile(trace, size, 1, ReplayDevice::kSoftware);
    ASSERT_EQ(software.error, "");
    const auto hardware =
        platform::capture::ReplayTraceFile(trace, size, 1, ReplayDevice::kHardware);
    ASSERT_EQ(hardware.error, "");
    ASSERT_GT(hardware.figures.drawCalls, 0u) << "the frame drew nothing";
    const Comparison c = Compare(software.picture, hardware.picture);
    EXPECT_GE(c.psnr, 40.0) << "effect " << effect << " at " << name << ": " << c.psnr << " dB; "
                            << c.worst;
    RecordProperty("psnr_" + name, std::to_string(c.psnr));
  }
}

// Named by effect number, so a failure names the effect.
INSTANTIATE_TEST_SUITE_P(Effects, EveryEffect, ::testing::Range(1, 10),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Effect" + std::to_string(info.param);
                         });

TEST(DeviceOption, HeadlessRunsDrawThroughOpenGlWhenAskedAndRecordTheSamePictures) {
  DemoFolder folder;
  RgbImage last[2];
  for (const char* device : {"software", "hardware"}) {
    const std::string out = std::string("frames-") + device;
    const auto run = folder.Run(
        {"--headless", "--effect", "2", "--seconds", "0.5", "--device", device, "--record", out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto frame = folder.Path() / out / "frame-000020.png";
    ASSERT_TRUE(std::filesystem::exists(frame)) << frame;
    ASSERT_EQ(platform::capture::ReadPng(frame.string(), last[device[0] == 'h']), "");
  }
  const Comparison c = Compare(last[0], last[1]);
  EXPECT_GE(c.psnr, 40.0) << c.psnr << " dB; " << c.worst;

  const auto bad = folder.Run({"--headless", "--device", "gpu"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("--device wants hardware or software, not 'gpu'"), std::string::npos)
      << bad.err;
}

// --stats gives the hardware device's work per frame: a frame of effect 2 draws, and every frame
// shown is read back from the GPU.
TEST(DeviceOption, StatsGiveTheHardwareDevicesWorkPerFrame) {
  DemoFolder folder;
  const auto run = folder.Run({"--headless", "--effect", "2", "--seconds", "0.5", "--device",
                               "hardware", "--stats", "stats.csv"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::ifstream file(folder.Path() / "stats.csv");
  std::string header, row;
  std::getline(file, header);
  EXPECT_EQ(header,
            "effect,frames,mean_fps,median_ms,p99_ms,dropped_steps,draw_calls_per_frame,"
            "state_changes_per_frame,bytes_uploaded_per_frame,bytes_read_per_frame");
  std::vector<double> values;
  while (std::getline(file, row) && row.rfind("2,", 0) != 0) {
  }
  ASSERT_EQ(row.rfind("2,", 0), 0u) << "no row for effect 2";
  std::istringstream fields(row);
  for (std::string field; std::getline(fields, field, ',');) values.push_back(std::stod(field));
  ASSERT_EQ(values.size(), 10u) << row;
  EXPECT_GT(values[6], 1.0) << row;                // draw calls
  EXPECT_GT(values[8], 0.0) << row;                // bytes uploaded: vertices at least
  EXPECT_GE(values[9], 640.0 * 480.0 * 4) << row;  // the shown frame read back
}

}  // namespace

// Where the only OpenGL is drawn on the CPU (llvmpipe without a GPU), a shown run draws with the
// software device unless the hardware one is asked for by name.
TEST(DeviceOption, ASoftwareOpenGlLeavesShownRunsToTheSoftwareDevice) {
  if (!gl::EnsureContext() || !gl::IsSoftwareRenderer(gl::RendererName())) {
    GTEST_SKIP() << "OpenGL here is drawn by " << gl::RendererName();
  }
  DemoFolder folder;
  auto header = [&](std::vector<std::string> args) {
    for (const char* arg : {"--mode", "640x480x32", "--seconds", "0.3", "--stats", "s.csv"}) {
      args.push_back(arg);
    }
    const auto run = folder.Run(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::ifstream file(folder.Path() / "s.csv");
    std::string line;
    std::getline(file, line);
    return line;
  };
  // Only the hardware device counts draw calls.
  EXPECT_EQ(header({}).find("draw_calls_per_frame"), std::string::npos);
  EXPECT_NE(header({"--device", "hardware"}).find("draw_calls_per_frame"), std::string::npos);
}

namespace {

// Frames run unseen (before --start-at) are never shown and never counted, so the frame traced
// after them holds its own calls alone, not every unseen frame's as well.
TEST(FrameTrace, AFrameTracedAfterAStartAtHoldsItsOwnSceneOnly) {
  DemoFolder folder;
  const auto run = folder.Run({"--headless", "--effect", "2", "--start-at", "1", "--seconds",
                               "0.05", "--trace-frame", "1", "frame.trace"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::ifstream file(folder.Path() / "frame.trace");
  int begins = 0, presents = 0;
  for (std::string line; std::getline(file, line);) {
    begins += line == "begin";
    presents += line == "present";
  }
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(presents, 1);
}

}  // namespace
