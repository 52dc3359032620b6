// Sizes of the picture: every common wide mode where the display has room (the headless display
// has room for all), and windows of any size up to the desktop's.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "e2e/demo_fixture.h"

namespace {

// Width and height from a PNG file's header.
std::pair<uint32_t, uint32_t> PngSize(const std::filesystem::path& path) {
  // The first 24 bytes hold the 8-byte signature, the length and type of the IHDR chunk, then the
  // width at byte 16 and the height at byte 20. The buffer starts zeroed, so a file that can't be
  // opened gives 0 x 0, which matches no case below.
  std::ifstream in(path, std::ios::binary);
  unsigned char header[24] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  // PNG stores numbers with the highest byte first: 00 00 05 00 is 5 << 8 = 1280. Each byte is
  // widened to unsigned before its shift, so a high top byte can't run into the sign bit of an
  // int.
  auto big = [&](int at) {
    return uint32_t{header[at]} << 24 | uint32_t{header[at + 1]} << 16 |
           uint32_t{header[at + 2]} << 8 | header[at + 3];
  };
  return {big(16), big(20)};
}

struct SizeCase {
  std::vector<std::string> args;
  uint32_t width, height;
};

class RecordedSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RecordedSize, FramesHaveTheSizeAsked) {
  const SizeCase& c = GetParam();
  DemoFolder folder;
  const std::filesystem::path take = folder.Path() / "take";
  std::vector<std::string> args = {"--record", take.string(), "--seconds", "0.05"};
  // The case's own options follow the shared ones, so a case may add flags such as --windowed as
  // well as its mode.
  args.insert(args.end(), c.args.begin(), c.args.end());
  const auto result = folder.Run(args);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(PngSize(take / "frame-000000.png"), std::pair(c.width, c.height));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RecordedSize,
    ::testing::Values(SizeCase{{"--mode", "1280x720x32"}, 1280, 720},
                      SizeCase{{"--mode", "2560x1440x16"}, 2560, 1440},
                      SizeCase{{"--windowed", "--mode", "641x481x16"}, 641, 481},
                      SizeCase{{"--windowed", "--mode", "3000x17x32"}, 3000, 17}));

TEST(DisplaySize, TheLargestWideModeRunsHeadless) {
  DemoFolder folder;
  const auto result = folder.Run({"--headless", "--mode", "3840x2160x16", "--seconds", "0.05"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
}

// The recorded cases accept this same 641x481x16 with --windowed; without it the run must end with
// code 2.
TEST(DisplaySize, FullScreenNeedsAListedModeAndAWindowMustFitTheDesktop) {
  DemoFolder folder;
  const auto unlisted = folder.Run({"--headless", "--mode", "641x481x16", "--seconds", "0.05"});
  EXPECT_EQ(unlisted.exitCode, 2);
  EXPECT_NE(unlisted.err.find("offers no mode 641x481x16"), std::string::npos) << unlisted.err;
  // One pixel wider than the desktop, with a height that fits, so the width alone must cause the
  // refusal.
  const auto tooLarge =
      folder.Run({"--headless", "--windowed", "--mode", "3841x100x32", "--seconds", "0.05"});
  EXPECT_EQ(tooLarge.exitCode, 2);
  EXPECT_NE(tooLarge.err.find("does not fit the 3840x2160 desktop"), std::string::npos)
      << tooLarge.err;
}

}  // namespace
