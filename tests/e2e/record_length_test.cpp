// Recordings are as long as asked: --seconds S at F frames per second writes S x F frames, the
// loading screen being the first, and exactly the samples of sound heard in those S seconds; in
// a video file both streams start at the same moment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/demo_fixture.h"

namespace {

size_t CountPngFrames(const std::filesystem::path& folder) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".png") ++count;
  }
  return count;
}

// Frames of a 16-bit stereo WAV file, from the size of its data chunk; -1 if there is none.
int64_t WavFrames(const std::filesystem::path& path, uint32_t* rate) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 44) return -1;
  std::memcpy(rate, bytes.data() + 24, 4);
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (std::memcmp(bytes.data() + at, "data", 4) == 0) return size / 4;
    at += 8 + size;
  }
  return -1;
}

struct LengthCase {
  const char* seconds;
  const char* fps;
  const char* startAt;
  size_t frames;
};

void PrintTo(const LengthCase& c, std::ostream* out) {
  *out << "--seconds " << c.seconds << " --fps " << c.fps << " --start-at " << c.startAt;
}

class RecordLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(RecordLength, FramesAndSoundLastAsLongAsAsked) {
  const LengthCase& c = GetParam();
  DemoFolder folder;
  const std::filesystem::path take = folder.Path() / "take";
  const auto result = folder.Run(
      {"--record", take.string(), "--seconds", c.seconds, "--fps", c.fps, "--start-at", c.startAt});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(CountPngFrames(take), c.frames);

  uint32_t rate = 0;
  const int64_t samples = WavFrames(take / "audio.wav", &rate);
  ASSERT_EQ(rate, 44099u);
  // Exactly the samples wholly inside the recorded stretch: sample n lasts from n / rate to
  // (n + 1) / rate, so the first is the one starting at or after the first frame's moment and the
  // last the one ending by the stretch's end.
  const double from = std::stod(c.startAt) * rate;
  const double to = from + std::stod(c.seconds) * rate;
  const auto first = static_cast<int64_t>(std::ceil(from - 1e-6));
  const auto end = static_cast<int64_t>(std::floor(to + 1e-6));
  EXPECT_EQ(samples, end - first);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordLength,
                         ::testing::Values(LengthCase{"1", "60", "0", 60},
                                           LengthCase{"0.2", "60", "0", 12},
                                           LengthCase{"0.5", "24", "0", 12},
                                           LengthCase{"0.5", "30", "1", 15},
                                           LengthCase{"0.5", "60", "0.5", 30}),
                         [](const ::testing::TestParamInfo<LengthCase>& info) {
                           std::string name = std::string("Seconds") + info.param.seconds + "At" +
                                              info.param.fps + "FpsFrom" + info.param.startAt;
                           for (char& c : name) {
                             if (c == '.') c = '_';
                           }
                           return name;
                         });

// A player starts each stream at its first shown moment: the encoder's reordering delay and the
// sound encoder's priming must not shift one against the other, or every flash comes after its
// beat.
TEST(RecordedVideo, PictureAndSoundStartTogether) {
  const std::string ffprobe = "/usr/bin/ffprobe";
  if (!std::filesystem::exists(ffprobe)) GTEST_SKIP() << "ffmpeg is not installed";
  DemoFolder folder;
  const std::filesystem::path video = folder.Path() / "take.mp4";
  const auto result = folder.Run({"--record", video.string(), "--seconds", "1.5", "--fps", "30"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto probe =
      testsupport::RunProcess(ffprobe,
                              {"-v", "error", "-show_entries", "stream=codec_type,start_time",
                               "-of", "csv=p=0", video.string()},
                              folder.Path());
  ASSERT_EQ(probe.exitCode, 0) << probe.err;
  std::istringstream lines(probe.out);
  std::string line;
  double videoStart = -1.0, soundStart = -1.0;
  while (std::getline(lines, line)) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    const double start = std::stod(line.substr(comma + 1));
    if (line.compare(0, comma, "video") == 0) videoStart = start;
    if (line.compare(0, comma, "audio") == 0) soundStart = start;
  }
  ASSERT_GE(videoStart, -1.0 / 30) << probe.out;
  ASSERT_GT(soundStart, -1.0) << probe.out;
  EXPECT_LT(std::abs(videoStart), 1.0 / 30) << "the first picture is shown late: " << probe.out;
  EXPECT_LT(std::abs(videoStart - soundStart), 1.0 / 30) << probe.out;
}

// A video that ends by itself holds every frame its summary counts, and that is every frame of
// the time asked: frames still queued for the encoder when the run ends are written, not dropped.
TEST(RecordedVideo, HoldsEveryFrameTheSummaryCounts) {
  const std::string ffprobe = "/usr/bin/ffprobe";
  if (!std::filesystem::exists(ffprobe)) GTEST_SKIP() << "ffmpeg is not installed";
  DemoFolder folder;
  const std::filesystem::path video = folder.Path() / "take.mp4";
  const auto result = folder.Run({"--record", video.string(), "--seconds", "2", "--fps", "60"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const size_t said = result.err.find("zorvak: recorded ");
  ASSERT_NE(said, std::string::npos) << result.err;
  const int claimed = std::atoi(result.err.c_str() + said + std::strlen("zorvak: recorded "));
  EXPECT_EQ(claimed, 120) << result.err;
  const auto probe = CountVideoFrames(ffprobe, video, folder.Path());
  ASSERT_EQ(probe.exitCode, 0) << probe.err;
  EXPECT_EQ(std::atoi(probe.out.c_str()), claimed) << probe.out << result.err;
}

}  // namespace
