// Recordings that meet a full disk, here a small limit on the size of any file the program
// writes: the run ends with a message and exit code 1, and what was written stays usable: whole
// PNG frames only and a WAV whose header counts its samples, or an mp4 whose fragments play.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e/demo_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the demo with every file it writes limited to `bytes`.
testsupport::ProcessResult RunLimited(const DemoFolder& folder,
                                      const std::vector<std::string>& args, rlim_t bytes) {
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  rlimit limited = previous;
  limited.rlim_cur = bytes;
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  auto result = folder.Run(args);
  setrlimit(RLIMIT_FSIZE, &previous);
  return result;
}

bool IsWholePng(const std::string& bytes) {
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  static const char kEnd[] = "IEND\xae\x42\x60\x82";  // the last chunk's type and checksum
  return bytes.size() > 20 && bytes.compare(0, 8, kSignature, 8) == 0 &&
         bytes.compare(bytes.size() - 8, 8, kEnd, 8) == 0;
}

}  // namespace

TEST(RecordingFaults, AFolderKeepsWholeFramesAndAPlayableWav) {
  DemoFolder folder;
  const fs::path out = folder.Path() / "frames";
  const auto result = RunLimited(folder, {"--record", out.string(), "--seconds", "20"}, 600 * 1024);
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find("recording to " + out.string() + " failed"), std::string::npos)
      << result.err;
  int frames = 0;
  for (const auto& entry : fs::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    if (name == "audio.wav") continue;
    EXPECT_EQ(entry.path().extension(), ".png");  // no part-written frame is left
    EXPECT_TRUE(IsWholePng(ReadAll(entry.path())));
    ++frames;
  }
  EXPECT_GT(frames, 10);
  // The header counts the samples that were written whole.
  const std::string wav = ReadAll(out / "audio.wav");
  ASSERT_GT(wav.size(), 44u);
  uint32_t dataBytes = 0;
  std::memcpy(&dataBytes, wav.data() + 40, 4);
  EXPECT_GT(dataBytes, 0u);
  EXPECT_LE(dataBytes, wav.size() - 44);
  EXPECT_EQ(dataBytes % 4, 0u);
}

TEST(RecordingFaults, AVideoCutShortStillPlays) {
  const std::string ffprobe = "/usr/bin/ffprobe";
  if (!fs::exists(ffprobe)) GTEST_SKIP() << "ffmpeg is not installed";
  DemoFolder folder;
  const fs::path video = folder.Path() / "demo.mp4";
  const auto result =
      RunLimited(folder, {"--record", video.string(), "--seconds", "60"}, 200 * 1024);
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find("recording to " + video.string() + " failed"), std::string::npos)
      << result.err;
  // Every fragment written before the limit decodes.
  const auto probe = CountVideoFrames(ffprobe, video, folder.Path());
  EXPECT_EQ(probe.exitCode, 0) << probe.err;
  EXPECT_GE(std::atoi(probe.out.c_str()), 60) << probe.out << probe.err;
}
