// Capture over the real object model: a traced frame replays to the picture the device showed,
// and a folder recording starts with the first scene, skips what --start-at says and keeps the
// sound in step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "d3d/fake_display.h"
#include "platform/capture/capture.h"
#include "platform/capture/capture_testing.h"
#include "platform/capture/frame_pixels.h"
#include "platform/capture/png_file.h"
#include "platform/capture/record_sink.h"
#include "platform/capture/trace_replay.h"
#include "platform/clock/clock.h"
#include "platform/d3d/pixel_formats.h"
#include "platform/sound/midas.h"
#include "support/run_process.h"

namespace {

using d3d_test::Describe;
using d3d_test::FakeDisplayScope;
using d3d_test::FullScreenRig;
using platform::capture::RgbImage;

constexpr int kWidth = 64, kHeight = 48;

// Pictures match when no channel differs by more than maxDifference and at most `share` of the
// pixels differ by more than `slight`.
void ExpectSimilar(const RgbImage& a, const RgbImage& b, int maxDifference = 2,
                   double share = 0.002, int slight = 0) {
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  int largest = 0;
  size_t differing = 0;
  for (size_t p = 0; p < a.rgb.size(); p += 3) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(a.rgb[p + c] - b.rgb[p + c]));
    largest = std::max(largest, d);
    differing += d > slight;
  }
  EXPECT_LE(largest, maxDifference);
  EXPECT_LE(static_cast<double>(differing) / (a.rgb.size() / 3), share);
}

RgbImage Shown(const d3d_test::ShownFrame& frame) {
  RgbImage image;
  platform::capture::FrameToRgb({frame.rows.data(), frame.width * frame.bitsPerPixel / 8,
                                 frame.width, frame.height, frame.bitsPerPixel},
                                image);
  return image;
}

struct Texture {
  IDirectDrawSurface4* surface = nullptr;
  IDirect3DTexture2* texture = nullptr;
  IDirectDrawPalette* palette = nullptr;
  ~Texture() {
    d3d_test::SafeRelease(palette);
    d3d_test::SafeRelease(texture);
    d3d_test::SafeRelease(surface);
  }
};

// Rewrites every texel (x, y) with pattern(x, y), in the format's own bits.
void FillTexture(Texture& t, raster::PixelFormat format, int size,
                 const std::function<uint32_t(int, int)>& pattern) {
  DDSURFACEDESC2 locked{};
  locked.size = sizeof(locked);
  ASSERT_EQ(t.surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
  const int bytes = raster::BytesPerPixel(format);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const uint32_t value = pattern(x, y);
      std::memcpy(static_cast<uint8_t*>(locked.surface) + y * locked.pitch + x * bytes, &value,
                  bytes);
    }
  }
  t.surface->Unlock(nullptr);
}

// A texture whose texel (x, y) is pattern(x, y).
void MakeTexture(FullScreenRig& rig, Texture& t, raster::PixelFormat format, int size,
                 const std::function<uint32_t(int, int)>& pattern) {
  DDSURFACEDESC2 d = Describe(DDSCAPS_TEXTURE, size, size);
  d.flags |= DDSD_PIXELFORMAT;
  d.pixelFormat = platform::d3d::DescribeFormat(format);
  ASSERT_EQ(rig.draw->CreateSurface(&d, &t.surface, nullptr), DD_OK);
  ASSERT_EQ(t.surface->QueryInterface(&t.texture), DD_OK);
  if (format == raster::PixelFormat::P8) {
    PALETTEENTRY entries[256];
    for (int i = 0; i < 256; ++i) {
      entries[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 7), 0};
    }
    ASSERT_EQ(
        rig.draw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &t.palette, nullptr),
        DD_OK);
    ASSERT_EQ(t.surface->SetPalette(t.palette), DD_OK);
  }
  FillTexture(t, format, size, pattern);
}

D3DTLVERTEX2 V(float x, float y, float z, D3DCOLOR color, float u, float v) {
  return {x, y, z, 1.0f, color, 0xFF000000, u, v, 1.0f - u, v * 2.0f};
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Frame 0: a gradient quad over a clear, drawn with depth at 0.5.
void DrawFrameZero(FullScreenRig& rig) {
  rig.viewport->Clear2(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202040, 1.0f, 0);
  D3DRECT all{0, 0, kWidth, kHeight};
  rig.viewport->Clear2(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202040, 1.0f, 0);
  ASSERT_EQ(rig.device->BeginScene(), D3D_OK);
  rig.device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  D3DTLVERTEX quad[4] = {{8, 4, 0.5f, 1, 0xFFFF0000, 0xFF000000, 0, 0},
                         {56, 4, 0.5f, 1, 0xFF00FF00, 0xFF000000, 1, 0},
                         {56, 40, 0.5f, 1, 0xFF0000FF, 0xFF000000, 1, 1},
                         {8, 40, 0.5f, 1, 0xFFFFFFFF, 0xFF000000, 0, 1}};
  rig.device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, quad, 4, 0);
  rig.device->EndScene();
  ASSERT_EQ(rig.primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
}

class CaptureOnDevice : public ::testing::Test {
 protected:
  void SetUp() override { platform::capture::ResetCapture(); }
  void TearDown() override {
    platform::capture::ResetCapture();
    platform::clock::Reset();
    platform::clock::UseRealClock();
  }
};

// Traces frame 1 of a short run at the given depth and replays it.
void TraceAndReplay(DWORD bits) {
  platform::capture::ResetCapture();
  FakeDisplayScope display;
  display.state->modes.push_back({kWidth, kHeight, bits, 60});
  FullScreenRig rig(kWidth, kHeight, bits);
  ASSERT_EQ(rig.result, DD_OK);
  testsupport::TempFolder folder;
  const auto tracePath = folder.Path() / "frame1.trace";
  platform::Options options;
  options.traceFrame = 1;
  options.traceFile = tracePath.string();
  ASSERT_EQ(platform::capture::StartFrameTrace(options), "");
  platform::capture::SetTracedDevice(rig.device);

  Texture checker, translucent, indexed;
  MakeTexture(rig, checker, raster::PixelFormat::R5G6B5, 8,
              [](int x, int y) { return ((x ^ y) & 1) ? 0xFFE0u : 0x001Fu; });
  MakeTexture(rig, translucent, raster::PixelFormat::A4R4G4B4, 4,
              [](int x, int y) { return 0x80F0u | static_cast<uint32_t>(x * 4 + y) << 12; });
  MakeTexture(rig, indexed, raster::PixelFormat::P8, 16,
              [](int x, int y) { return static_cast<uint32_t>(x * 16 + y); });

  // A present before any scene belongs to the set-up and is not counted.
  ASSERT_EQ(rig.primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  DrawFrameZero(rig);
  // A 16-bit target dithers what it is given; the replay must dither the same way.
  rig.device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, bits == 16);

  // Frame 1: no clear, so the back and depth buffers it starts with show through; textures,
  // blending, a second stage, an indexed strip and a texture rewritten between two draws.
  IDirect3DDevice3* device = rig.device;
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  device->SetTexture(0, checker.texture);
  device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
  D3DTLVERTEX2 far[3] = {V(0, 0, 0.7f, 0xFFFFFFFF, 0, 0), V(63, 0, 0.7f, 0xFFFFFFFF, 2, 0),
                         V(0, 47, 0.7f, 0xFF808080, 0, 2)};
  device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX2, far, 3,
                        0);  // hidden by frame 0's depth

  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
  device->SetTexture(0, translucent.texture);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  D3DTLVERTEX strip[4] = {{4, 20, 0.1f, 1, 0xFFFFFFFF, 0, 0, 0},
                          {60, 20, 0.1f, 1, 0xC0FFFF00, 0, 1, 0},
                          {4, 44, 0.1f, 1, 0xFF00FFFF, 0, 0, 1},
                          {60, 44, 0.1f, 1, 0x80FFFFFF, 0, 1, 1}};
  WORD stripIndices[4] = {0, 1, 2, 3};
  device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, strip, 4, stripIndices, 4, 0);

  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
  device->SetTexture(0, checker.texture);
  device->SetTexture(1, indexed.texture);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
  device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
  D3DTLVERTEX2 corner[3] = {V(30, 2, 0.2f, 0xFFFFFFFF, 0, 0), V(62, 2, 0.2f, 0xFFFFFFFF, 1, 0),
                            V(62, 30, 0.2f, 0xFFFFFFFF, 1, 1)};
  device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX2, corner, 3, 0);
  // The checker is rewritten while bound and drawn again without a new bind.
  FillTexture(checker, raster::PixelFormat::R5G6B5, 8, [](int, int) { return 0xF800u; });
  D3DTLVERTEX2 left[3] = {V(0, 10, 0.0f, 0xFFFFFFFF, 0, 0), V(20, 10, 0.0f, 0xFFFFFFFF, 1, 0),
                          V(0, 40, 0.0f, 0xFFFFFFFF, 0, 1)};
  device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX2, left, 3, 0);
  device->EndScene();
  ASSERT_EQ(rig.primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);

  const std::string trace = ReadText(tracePath);
  ASSERT_FALSE(trace.empty()) << "no trace written";
  EXPECT_EQ(trace.rfind("trace 1\ntarget 64 48 " + std::to_string(bits) + "\nfront ", 0), 0u);
  EXPECT_NE(trace.find("\nstate D3DRENDERSTATE_CULLMODE D3DCULL_NONE\n"), std::string::npos);
  EXPECT_NE(trace.find("\ntexture 3 16 16 P8 "), std::string::npos);
  EXPECT_NE(trace.find("\npalette 3 "), std::string::npos);
  EXPECT_EQ(trace.substr(trace.size() - 13), "\nend\npresent\n");

  const auto replay = platform::capture::ReplayTraceFile(tracePath.string());
  ASSERT_EQ(replay.error, "");
  ExpectSimilar(replay.picture, Shown(display.state->shown.back()));

  // Twice the size: still the same picture, sampled twice as finely. Large pixel (2x + 1, 2y + 1)
  // lies a quarter pixel below and right of (x, y)'s centre, among (x, y), (x + 1, y), (x, y + 1)
  // and (x + 1, y + 1): each of its channels lies within theirs, but where an edge or a texel
  // border passes between them (measured: 0.6 % of the pixels more than 16 outside, up to 107).
  // A picture one pixel off puts 7.7 % outside.
  const auto large = platform::capture::ReplayTraceFile(tracePath.string(), {128, 96});
  ASSERT_EQ(large.error, "");
  ASSERT_EQ(large.picture.width, 128);
  const RgbImage& small = replay.picture;
  int outside = 0;
  for (int y = 0; y + 1 < kHeight; ++y) {
    for (int x = 0; x + 1 < kWidth; ++x) {
      const uint8_t* fine =
          &large.picture.rgb[(static_cast<size_t>(2 * y + 1) * 128 + 2 * x + 1) * 3];
      int beyond = 0;
      for (int c = 0; c < 3; ++c) {
        int low = 255, high = 0;
        for (int corner = 0; corner < 4; ++corner) {
          const int v = small.rgb[((y + corner / 2) * kWidth + x + corner % 2) * 3 + c];
          low = std::min(low, v);
          high = std::max(high, v);
        }
        beyond = std::max({beyond, low - fine[c], fine[c] - high});
      }
      outside += beyond > 16;
    }
  }
  EXPECT_LE(outside, (kWidth - 1) * (kHeight - 1) * 15 / 1000);
}

TEST_F(CaptureOnDevice, ATracedFrameReplaysToThePictureTheDeviceShowed) {
  for (DWORD bits : {32u, 16u}) {
    SCOPED_TRACE(bits);
    TraceAndReplay(bits);
  }
}

// Runs the set-up present and `frames` scenes under the virtual clock with the sound library in
// background play, recording with `options`; frame k is cleared to red 10 k + 5. Stops the
// recording unless the process's exit is to do it.
void RecordRun(const platform::Options& options, int fps, int frames, bool stop = true) {
  platform::clock::Reset();
  platform::clock::UseVirtualClock(fps);
  ASSERT_EQ(platform::capture::StartRecording(options), "");
  ASSERT_TRUE(MIDASstartup());
  ASSERT_TRUE(MIDASinit());
  ASSERT_TRUE(MIDASstartBackgroundPlay(0));
  {
    FakeDisplayScope display;
    display.state->modes.push_back({kWidth, kHeight, 32, 60});
    FullScreenRig rig(kWidth, kHeight, 32);
    ASSERT_EQ(rig.result, DD_OK);
    rig.viewport->Clear2(0, nullptr, D3DCLEAR_TARGET, 0xFFFF00FF, 1.0f, 0);
    ASSERT_EQ(rig.primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);  // set-up present
    for (int k = 0; k < frames; ++k) {
      D3DRECT all{0, 0, kWidth, kHeight};
      rig.viewport->Clear2(1, &all, D3DCLEAR_TARGET, 0xFF000000u | (10u * k + 5) << 16, 1.0f, 0);
      ASSERT_EQ(rig.device->BeginScene(), D3D_OK);
      rig.device->EndScene();
      ASSERT_EQ(rig.primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    }
  }
  if (stop) {
    EXPECT_EQ(platform::capture::StopRecording(), "");
  }
  MIDASstopBackgroundPlay();
  MIDASclose();
}

uint32_t WavDataFrames(const std::filesystem::path& path) {
  const std::string bytes = ReadText(path);
  if (bytes.size() < 44) return 0;
  uint32_t size = 0;
  std::memcpy(&size, bytes.data() + 40, 4);
  EXPECT_EQ(bytes.size(), 44u + size);
  return size / 4;
}

TEST_F(CaptureOnDevice, AFolderRecordingStartsAtTheFirstSceneAndSkipsWhatStartAtSays) {
  struct Case {
    double startAt;
    std::vector<int> frames;  // which scenes were written, in order
    uint32_t soundFrames;     // from the first written frame to the end of the last one
  };
  // 50 fps: the set-up present takes no time, scene k is shown at 20 k ms; 882 samples per frame,
  // the last frame's sound delivered as the clock moves past it.
  const Case cases[] = {{0.0, {0, 1, 2, 3, 4, 5}, 6 * 882}, {0.04, {2, 3, 4, 5}, 4 * 882}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startAt);
    platform::capture::ResetCapture();
    testsupport::TempFolder folder;
    platform::Options options;
    options.recordPath = (folder.Path() / "take").string();
    options.startAt = c.startAt;
    RecordRun(options, 50, 6);

    std::vector<int> written;
    for (int i = 0;; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%06d.png", i);
      RgbImage image;
      if (!std::filesystem::exists(folder.Path() / "take" / name)) break;
      ASSERT_EQ(platform::capture::ReadPng((folder.Path() / "take" / name).string(), image), "");
      ASSERT_EQ(image.width, kWidth);
      written.push_back((image.rgb[0] - 5) / 10);
    }
    EXPECT_EQ(written, c.frames);
    EXPECT_EQ(WavDataFrames(folder.Path() / "take" / "audio.wav"), c.soundFrames);
  }
}

TEST_F(CaptureOnDevice, StartRecordingRefusesAFolderThatCannotBeMade) {
  testsupport::TempFolder folder;
  std::ofstream(folder.Path() / "file") << "x";
  platform::Options options;
  options.recordPath = (folder.Path() / "file").string();
  EXPECT_NE(platform::capture::StartRecording(options).find("cannot record to"), std::string::npos);
  EXPECT_EQ(platform::capture::StopRecording(), "");
}

TEST_F(CaptureOnDevice, AVideoRecordingHoldsAPictureAndASoundStream) {
  if (platform::capture::FindOnPath("ffmpeg").empty() ||
      platform::capture::FindOnPath("ffprobe").empty()) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  testsupport::TempFolder folder;
  const auto video = folder.Path() / "take.mkv";
  platform::Options options;
  options.recordPath = video.string();
  options.fps = 25;
  RecordRun(options, 25, 25);  // one second
  const auto probe =
      testsupport::RunProcess(platform::capture::FindOnPath("ffprobe"),
                              {"-v", "error", "-show_entries", "stream=codec_type,codec_name",
                               "-of", "csv=p=0", video.string()},
                              folder.Path());
  ASSERT_EQ(probe.exitCode, 0) << probe.err;
  EXPECT_NE(probe.out.find("h264,video"), std::string::npos) << probe.out;
  EXPECT_NE(probe.out.find("aac,audio"), std::string::npos) << probe.out;
}

TEST_F(CaptureOnDevice, WithoutFfmpegOnPathAVideoRecordingIsRefused) {
  const char* saved = std::getenv("PATH");
  const std::string path = saved != nullptr ? saved : "";
  setenv("PATH", "/nonexistent", 1);
  platform::Options options;
  options.recordPath = "/tmp/never.mp4";
  const std::string error = platform::capture::StartRecording(options);
  setenv("PATH", path.c_str(), 1);
  EXPECT_NE(error.find("ffmpeg is not on PATH"), std::string::npos) << error;
}

TEST_F(CaptureOnDevice, FrameZeroIsTheFirstSceneWithWhatCameBeforeItsBeginScene) {
  FakeDisplayScope display;
  display.state->modes.push_back({kWidth, kHeight, 32, 60});
  FullScreenRig rig(kWidth, kHeight, 32);
  ASSERT_EQ(rig.result, DD_OK);
  testsupport::TempFolder folder;
  platform::Options options;
  options.traceFrame = 0;
  options.traceFile = (folder.Path() / "frame0.trace").string();
  ASSERT_EQ(platform::capture::StartFrameTrace(options), "");
  platform::capture::SetTracedDevice(rig.device);

  // Two set-up presents, each after a clear of its own colour.
  for (D3DCOLOR colour : {0xFFFF00FFu, 0xFF00FFFFu}) {
    rig.viewport->Clear2(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0);
    ASSERT_EQ(rig.primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  }
  DrawFrameZero(rig);

  const std::string trace = ReadText(folder.Path() / "frame0.trace");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.find("clear target ffff00ff"), std::string::npos);
  EXPECT_EQ(trace.find("clear target ff00ffff"), std::string::npos);
  const size_t clear = trace.find("\nclear target+zbuffer ff202040 1\n");
  const size_t begin = trace.find("\nbegin\n");
  ASSERT_NE(clear, std::string::npos);
  ASSERT_NE(begin, std::string::npos);
  EXPECT_LT(clear, begin);
  const auto replay = platform::capture::ReplayTraceText(trace);
  ASSERT_EQ(replay.error, "");
  ExpectSimilar(replay.picture, Shown(display.state->shown.back()));
}

// A stand-in for ffmpeg that exits at once with status 3.
class FailingFfmpeg {
 public:
  FailingFfmpeg() {
    const auto script = folder_.Path() / "ffmpeg";
    std::ofstream(script) << "#!/bin/sh\nexit 3\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    saved_ = path != nullptr ? path : "";
    setenv("PATH", folder_.Path().c_str(), 1);
  }
  ~FailingFfmpeg() { setenv("PATH", saved_.c_str(), 1); }
  const std::filesystem::path& Folder() const { return folder_.Path(); }

 private:
  testsupport::TempFolder folder_;
  std::string saved_;
};

TEST(VideoSink, AnFfmpegThatEndsEarlyIsReportedWithItsStatus) {
  FailingFfmpeg ffmpeg;
  std::string error;
  auto sink = platform::capture::OpenVideoSink((ffmpeg.Folder() / "take.mkv").string(), 25, error);
  ASSERT_NE(sink, nullptr) << error;
  ASSERT_EQ(sink->Begin(64, 48, 44100), "");
  RgbImage image{64, 48, std::vector<uint8_t>(64 * 48 * 3, 7)};
  std::string failure;
  for (int i = 0; i < 200 && failure.empty(); ++i) failure = sink->WriteFrame(image);
  if (failure.empty()) failure = sink->Finish();
  EXPECT_NE(failure.find("ffmpeg ended early with status 3"), std::string::npos) << failure;
}

TEST(CaptureDeathTest, ARecordingWhoseFfmpegEndsEarlyEndsTheProgramWithCodeOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        FailingFfmpeg ffmpeg;
        platform::Options options;
        options.recordPath = (ffmpeg.Folder() / "take.mp4").string();
        options.fps = 25;
        RecordRun(options, 25, 25, false);
        std::exit(0);  // the exit handler finishes the recording and finds the failure
      },
      ::testing::ExitedWithCode(1), "recording to .*take.mp4 failed: ffmpeg ended early");
}

}  // namespace
