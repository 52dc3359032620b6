// Start-up cost of the pictures: decoding alone, and a whole load (read, convert, create and fill
// the texture) on the headless software device, for 512 x 512 pictures.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "archive/data_archive.h"
#include "content/archive_writer.h"
#include "platform/options.h"
#include "render/picture_readers.h"
#include "render/renderer.h"

namespace {

constexpr int kSide = 512;

// An 18-byte header of zeros, then one value per colour byte. Type 2 is uncompressed true colour,
// so the body needs exactly width x height x bytesPerPixel bytes: 786,432 at 3 bytes a pixel.
std::vector<uint8_t> Targa(int bytesPerPixel) {
  std::vector<uint8_t> bytes(18, 0);
  bytes[2] = 2;
  // Sizes are stored low byte first: 512 becomes 0x00, 0x02.
  bytes[12] = kSide & 0xFF;
  bytes[13] = kSide >> 8;
  bytes[14] = kSide & 0xFF;
  bytes[15] = kSide >> 8;
  bytes[16] = static_cast<uint8_t>(bytesPerPixel * 8);
  for (int i = 0; i < kSide * kSide * bytesPerPixel; ++i)
    bytes.push_back(static_cast<uint8_t>(i * 7));
  return bytes;
}

// A sprite-like picture: short runs mixed with single bytes, as a radial glow encodes.
std::vector<uint8_t> Pcx() {
  std::vector<uint8_t> bytes(128, 0);
  bytes[0] = 10;
  bytes[2] = 1;
  bytes[3] = 8;
  // The header holds the last column and row, not the size, so 511 goes in as 0xFF, 0x01. The
  // bytes per line further down are a true count, 512.
  bytes[8] = (kSide - 1) & 0xFF;
  bytes[9] = (kSide - 1) >> 8;
  bytes[10] = (kSide - 1) & 0xFF;
  bytes[11] = (kSide - 1) >> 8;
  bytes[65] = 1;
  bytes[66] = kSide & 0xFF;
  bytes[67] = kSide >> 8;
  for (int pixels = 0; pixels < kSide * kSide;) {
    // Runs and single bytes alternate every 8 pixels: at 0 one run covers 0 to 7, pixels 8 to 15
    // go out singly, and 16 starts a run again. As 512 is a multiple of 16, no run crosses a row
    // and the total ends exactly at the last pixel.
    if ((pixels / 8) % 2 == 0) {
      // A byte with both top bits set is a run count in its low six bits: 0xC8 repeats the next
      // byte 8 times.
      bytes.push_back(0xC8);
      bytes.push_back(static_cast<uint8_t>(pixels / 512));
      pixels += 8;
    } else {
      // Values stay below 192 (0xC0), or the decoder would take a single pixel for a run count.
      bytes.push_back(static_cast<uint8_t>((pixels * 3) % 192));
      ++pixels;
    }
  }
  // The byte 12 announces the 256-colour palette, which must be the last 768 bytes of the file.
  bytes.push_back(12);
  bytes.resize(bytes.size() + 768, 0x40);
  return bytes;
}

// Built on the first call and shared by every benchmark here. The process id in the file name
// keeps concurrent runs from overwriting each other's archive.
DataArchive& Archive() {
  static std::unique_ptr<DataArchive> archive = [] {
    ArchiveWriter writer;
    writer.Add("p24.tga", Targa(3));
    writer.Add("p32.tga", Targa(4));
    writer.Add("p.pcx", Pcx());
    const std::vector<uint8_t> bytes = writer.Build();
    const std::string path = "/tmp/zorvak-loaders-bench-" + std::to_string(getpid()) + ".dat";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    ArchiveOpenResult result = DataArchive::OpenPath(path);
    // The name can go at once: an open file on this platform outlives its directory entry.
    std::remove(path.c_str());
    return std::move(result.archive);
  }();
  return *archive;
}

void BM_ReadTga24(benchmark::State& state) {
  // Allocated outside the loop, at the largest picture's size, so that the timing covers the read
  // alone.
  std::vector<uint8_t> buffer(kMaxPicturePixels * 3);
  int32_t width = 0, height = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadTga24(Archive(), "p24.tga", width, height, buffer));
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_ReadTga24);

void BM_ReadPcxArchive(benchmark::State& state) {
  // One byte a pixel is enough, since the pixels are palette indices and the colours go to their
  // own array.
  std::vector<uint8_t> buffer(kMaxPicturePixels);
  uint8_t palette[kPcxPaletteBytes];
  int32_t width = 0, height = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadPcxArchive(Archive(), "p.pcx", width, height, buffer, palette));
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_ReadPcxArchive);

// A whole LoadTexture; the slot is given back after each load so that the table never fills.
void BM_LoadTexture(benchmark::State& state, const char* name, int32_t format) {
  platform::GetOptions().headless = true;
  Renderer& renderer = TheRenderer();
  // The renderer is shared, so the first case to run makes the device and the later ones reuse it.
  if (renderer.device == nullptr && renderer.InitWindowed(64, 64, kDeviceSoftware, "bench", nullptr,
                                                          SW_HIDE, DefWindowProcA) == nullptr) {
    state.SkipWithError("no headless device");
    return;
  }
  for (auto _ : state) {
    const uint32_t slot = renderer.LoadTexture(&Archive(), name, format);
    if (slot == kNoTexture) {
      state.SkipWithError("load failed");
      return;
    }
    // Releasing the texture and its surface is kept out of the measured time.
    state.PauseTiming();
    renderer.textures[slot]->Release();
    renderer.textureSurfaces[slot]->Release();
    renderer.textures[slot] = nullptr;
    renderer.textureSurfaces[slot] = nullptr;
    renderer.textureCount = 0;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
// The first two cases load the same entry, so the gap between them comes from the format alone.
BENCHMARK_CAPTURE(BM_LoadTexture, Tga24, "p24.tga", kPictureTga24);
BENCHMARK_CAPTURE(BM_LoadTexture, Tga24NegativeHalf, "p24.tga", kPictureTga24NegativeHalf);
BENCHMARK_CAPTURE(BM_LoadTexture, Tga32, "p32.tga", kPictureTga32);
BENCHMARK_CAPTURE(BM_LoadTexture, PcxAlphaIndex, "p.pcx", kPicturePcxAlphaIndex);

}  // namespace
