// The whole demo as a viewer sees it, measured frame by frame in virtual time: no long white-out,
// no black gap between the scenes, no picture smeared into stripes, no picture standing still
// while the music plays, no strobing; and the sound fades out before the demo ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/demo_fixture.h"

namespace {

constexpr int kFps = 30;  // enough for every animation step (one per 38 ms) to be drawn
constexpr double kNearWhite = 235.0;
constexpr double kNearBlack = 4.0;
// The limits are what a viewer would call a fault, not today's figures plus a frame (the story
// today: the longest flash 1.17 s, all flashes 2.8 s, black passages up to 1.2 s, stripes up to
// 0.3 s):
// a flash that stays white past 2 s reads as a stuck screen; past 2 s of black between scenes a
// viewer wonders whether the demo has stopped; rows smeared into one colour for a second look
// broken rather than stretched. The pace of every fade and the 38 ms tick, which move these
// figures a little, have tests of their own.
constexpr double kLongestWhiteSeconds = 2.0;
constexpr double kWhiteShare = 0.03;  // the flashes together, about 9 s of the whole demo
constexpr double kLongestBlackPassageSeconds = 2.0;
constexpr double kLongestStripedSeconds = 1.0;

// A frame's change from the one before, over the coarse grid of block means: a moving picture
// changes by a few levels (half the frames by under 3, nine in ten by under 16, the violent
// twists and the widening by up to 40); a still one by almost nothing; a strobing one
// (consecutive frames unrelated) by 40 to 90, frame after frame.
constexpr double kStill = 0.05;
constexpr double kStrobe = 40.0;
// A cut or a flash changes a frame or two, and a new preset may settle over a third.
constexpr size_t kLongestJump = 3;

struct FrameStats {
  double luma;
  bool striped;
  double change;
};

struct Span {
  size_t first, length;
};

// The runs of consecutive frames for which `test` holds.
std::vector<Span> Spans(const std::vector<FrameStats>& frames,
                        const std::function<bool(const FrameStats&)>& test) {
  std::vector<Span> runs;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (!test(frames[i])) continue;
    if (!runs.empty() && runs.back().first + runs.back().length == i) {
      ++runs.back().length;
    } else {
      runs.push_back({i, 1});
    }
  }
  return runs;
}

double Seconds(size_t frames) { return static_cast<double>(frames) / kFps; }

std::string Describe(const Span& run) {
  char text[96];
  std::snprintf(text, sizeof text, "%.2f s from %.2f s", Seconds(run.length), Seconds(run.first));
  return text;
}

}  // namespace

TEST(WholeDemoLook, NoLongWhiteOutBlackGapOrStripes) {
  DemoFolder folder({"zorvak.dat", "Kesdemo.xm", "kk4.msh"});
  // The recorder's encoder is replaced by a program that measures each frame it is given.
  const std::filesystem::path bin = folder.Path() / "bin";
  std::filesystem::create_directory(bin);
  std::filesystem::copy_file(FRAME_STATS_SINK, bin / "ffmpeg");
  const char* path = std::getenv("PATH");
  const std::string searchPath = bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
  const std::filesystem::path stats = folder.Path() / "frames.mkv";
  const auto result = folder.Run(
      {"--record", stats.string(), "--fps", std::to_string(kFps), "--mode", "640x480x32"},
      {{"PATH", searchPath}}, 1800);
  ASSERT_FALSE(result.timedOut) << "the demo did not end by itself";
  ASSERT_EQ(result.exitCode, 0) << result.err;

  std::vector<FrameStats> frames;
  std::ifstream in(stats);
  FrameStats f{};
  int striped = 0;
  while (in >> f.luma >> striped >> f.change) {
    f.striped = striped != 0;
    frames.push_back(f);
  }
  ASSERT_GT(Seconds(frames.size()), 240.0) << "the recording is too short to be the whole demo";

  auto longest = [&](const std::function<bool(const FrameStats&)>& test) {
    size_t most = 0;
    for (const Span& run : Spans(frames, test)) most = std::max(most, run.length);
    return Seconds(most);
  };
  std::cout << "frames " << frames.size() << ", longest near-white "
            << longest([](const FrameStats& s) { return s.luma > kNearWhite; })
            << " s, longest near-black "
            << longest([](const FrameStats& s) { return s.luma < kNearBlack; })
            << " s, longest striped " << longest([](const FrameStats& s) { return s.striped; })
            << " s\n";

  size_t whiteFrames = 0;
  for (const Span& run : Spans(frames, [](const FrameStats& s) { return s.luma > kNearWhite; })) {
    whiteFrames += run.length;
    EXPECT_LE(Seconds(run.length), kLongestWhiteSeconds) << "near-white for " << Describe(run);
  }
  std::cout << "near-white in all " << Seconds(whiteFrames) << " s\n";
  EXPECT_LT(static_cast<double>(whiteFrames) / static_cast<double>(frames.size()), kWhiteShare)
      << Seconds(whiteFrames) << " s of near-white frames";

  // The demo starts (after its loading picture) and ends in black; between, black is only a
  // passage.
  const std::vector<Span> black =
      Spans(frames, [](const FrameStats& s) { return s.luma < kNearBlack; });
  for (const Span& run : black) {
    const bool atStart = run.first < static_cast<size_t>(kFps);
    const bool atEnd = run.first + run.length == frames.size();
    if (atStart || atEnd) continue;
    std::cout << "black passage " << Describe(run) << "\n";
    EXPECT_LE(Seconds(run.length), kLongestBlackPassageSeconds)
        << "near-black for " << Describe(run);
  }

  for (const Span& run : Spans(frames, [](const FrameStats& s) { return s.striped; })) {
    EXPECT_LE(Seconds(run.length), kLongestStripedSeconds)
        << "rows each one colour for " << Describe(run);
  }

  // Outside black and white, the picture moves: still for at most 0.3 s at a time.
  auto still = [](const FrameStats& s) {
    return s.change < kStill && s.luma >= kNearBlack && s.luma <= kNearWhite;
  };
  std::cout << "longest still " << longest(still) << " s\n";
  for (const Span& run : Spans(frames, still)) {
    // A run of n unchanged frames is a picture held for n + 1 frames.
    EXPECT_LE(Seconds(run.length + 1), 0.3) << "the picture stands still for " << Describe(run);
  }
  // A flash or a cut changes one frame a lot; a strobe changes frame after frame.
  auto strobing = [](const FrameStats& s) { return s.change > kStrobe; };
  std::cout << "longest strobing " << longest(strobing) << " s\n";
  for (const Span& run : Spans(frames, strobing)) {
    EXPECT_LE(run.length, kLongestJump) << "consecutive frames unrelated for " << Describe(run);
  }

  // The sound fades to silence over the last second rather than stopping on a note.
  std::vector<int> peaks;
  std::ifstream sound(stats.string() + ".sound");
  for (int peak; sound >> peak;) peaks.push_back(peak);
  ASSERT_GE(peaks.size(), 20u);
  const std::vector<int> last(peaks.end() - 10, peaks.end());
  std::cout << "last second's peaks:";
  for (int p : last) std::cout << ' ' << p;
  std::cout << '\n';
  EXPECT_LT(last.front(), peaks[peaks.size() - 20] + 1) << "no quieter than a second before";
  EXPECT_LE(last.back(), 33) << "the sound ends loud (above -60 dBFS)";
}
