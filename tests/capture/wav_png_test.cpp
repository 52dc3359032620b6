// The files a folder recording is made of: the WAV with its patched sizes, and PNG frames that
// read back as the frame shown.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/capture/frame_pixels.h"
#include "platform/capture/png_file.h"
#include "platform/capture/wav_writer.h"
#include "support/run_process.h"

namespace {

using platform::capture::FrameToRgb;
using platform::capture::ReadPng;
using platform::capture::RgbImage;
using platform::capture::WavWriter;
using platform::capture::WritePng;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// vector, which the size checks of the callers catch before they index it.
std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The top byte is widened to unsigned before the shift: as a promoted int, 0x80 << 24 would not
// fit. Nothing checks the range, so the size must be asserted first.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}
uint32_t Le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }

TEST(WavWriter, HeaderCarriesTheSizesOfEverythingWritten) {
  testsupport::TempFolder folder;
  const auto path = folder.Path() / "audio.wav";
  WavWriter wav;
  // Errors come back as text, and an empty string means success. The rate is one off the usual
  // 44100, so a header with a fixed rate would fail below.
  ASSERT_EQ(wav.Open(path.string(), 44099), "");
  const int16_t first[] = {1, -1, 2, -2, 3, -3};
  const int16_t second[] = {32767, -32768};
  // Counts are in stereo frames, not samples: 3 + 1 frames of 2 channels and 2 bytes make the 16
  // data bytes expected below.
  ASSERT_EQ(wav.Write(first, 3), "");
  ASSERT_EQ(wav.Write(second, 1), "");
  ASSERT_EQ(wav.Close(), "");
  EXPECT_EQ(wav.Close(), "");  // closing twice is harmless

  const std::vector<uint8_t> bytes = ReadAll(path);
  ASSERT_EQ(bytes.size(), 44u + 16u);
  EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
  // The RIFF size leaves out the 8 bytes of its own tag and size field: 60 - 8 = 52.
  EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(std::memcmp(bytes.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(Le16(bytes, 20), 1u);  // PCM
  EXPECT_EQ(Le16(bytes, 22), 2u);  // stereo
  EXPECT_EQ(Le32(bytes, 24), 44099u);
  EXPECT_EQ(Le32(bytes, 28), 44099u * 4);
  EXPECT_EQ(Le16(bytes, 32), 4u);
  EXPECT_EQ(Le16(bytes, 34), 16u);
  EXPECT_EQ(std::memcmp(bytes.data() + 36, "data", 4), 0);
  EXPECT_EQ(Le32(bytes, 40), 16u);
  int16_t samples[8];
  std::memcpy(samples, bytes.data() + 44, 16);
  EXPECT_EQ(samples[0], 1);
  EXPECT_EQ(samples[5], -3);
  EXPECT_EQ(samples[6], 32767);
  EXPECT_EQ(samples[7], -32768);
}

TEST(WavWriter, EmptyRecordingIsAValidFileAndBadPlacesAreReported) {
  testsupport::TempFolder folder;
  {
    WavWriter wav;
    ASSERT_EQ(wav.Open((folder.Path() / "empty.wav").string(), 48000), "");
  }  // closed by the destructor
  const std::vector<uint8_t> bytes = ReadAll(folder.Path() / "empty.wav");
  ASSERT_EQ(bytes.size(), 44u);
  EXPECT_EQ(Le32(bytes, 4), 36u);
  EXPECT_EQ(Le32(bytes, 40), 0u);

  WavWriter wav;
  EXPECT_NE(wav.Open((folder.Path() / "missing" / "a.wav").string(), 44100), "");
  EXPECT_NE(wav.Open((folder.Path() / "b.wav").string(), 0), "");
}

// A 3 x 2 frame in each depth, with rows padded as the device pads them.
struct FrameCase {
  int bits;
  std::vector<uint32_t> pixels;  // per pixel, in the frame's own format
  std::vector<uint8_t> rgb;
};

TEST(FramePixels, BothDepthsConvertToRgbAndSurviveAPngRoundTrip) {
  // Five and six bits are stretched to eight: in 0x8410 red is 16 of 31 and gives 132, green is 32
  // of 63 and gives 130. At 32 bits the top byte has no effect, be it 00 or FF.
  const FrameCase cases[] = {
      {16,
       {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410},
       {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 132, 130, 132}},
      {32,
       {0x00FF0000, 0xFF00FF00, 0x000000FF, 0x00123456, 0x00000000, 0x00FFFFFF},
       {255, 0, 0, 0, 255, 0, 0, 0, 255, 0x12, 0x34, 0x56, 0, 0, 0, 255, 255, 255}},
  };
  testsupport::TempFolder folder;
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.bits);
    // Rows take 22 or 28 bytes, 16 of them padding filled with 0xAB, so a reader that ignores the
    // pitch gets wrong colours from row 1 on.
    const int bytes = c.bits / 8, pitch = 3 * bytes + 16;
    std::vector<uint8_t> memory(static_cast<size_t>(pitch) * 2, 0xAB);
    for (int i = 0; i < 6; ++i) {
      // Copying the low bytes of a uint32_t as a 16-bit pixel relies on a little-endian machine.
      std::memcpy(memory.data() + (i / 3) * pitch + (i % 3) * bytes, &c.pixels[i], bytes);
    }
    RgbImage image;
    ASSERT_TRUE(FrameToRgb({memory.data(), pitch, 3, 2, c.bits}, image));
    EXPECT_EQ(image.rgb, c.rgb);

    const std::string path = (folder.Path() / ("frame" + std::to_string(c.bits) + ".png")).string();
    ASSERT_EQ(WritePng(path, image), "");
    RgbImage back;
    ASSERT_EQ(ReadPng(path, back), "");
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.rgb, c.rgb);
  }
}

TEST(FramePixels, RefusesFramesItCannotRead) {
  uint8_t pixels[64] = {};
  RgbImage image;
  EXPECT_FALSE(FrameToRgb({pixels, 8, 4, 2, 8}, image));   // palettized
  EXPECT_FALSE(FrameToRgb({pixels, 6, 4, 2, 16}, image));  // pitch shorter than a row
  EXPECT_FALSE(FrameToRgb({nullptr, 8, 4, 2, 16}, image));
  // The refusals left the image empty, and that empty image is what WritePng has to refuse below.
  EXPECT_TRUE(image.rgb.empty());
  testsupport::TempFolder folder;
  EXPECT_NE(WritePng((folder.Path() / "x.png").string(), image), "");
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "x.png"));
  const auto notPng = folder.Path() / "not.png";
  // The temporary stream is closed at the end of the statement, so the text is written before
  // ReadPng opens the file.
  std::ofstream(notPng) << "hello";
  EXPECT_NE(ReadPng(notPng.string(), image), "");
}

}  // namespace
