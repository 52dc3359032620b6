// The picture loaders: each runs its reader into a decode buffer and converts the pixels into a new
// texture slot. The PCX loaders turn palette indices straight into intensity and transparency,
// which is how the flare and particle sprites are stored.
#include "render/picture_loaders.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/terminal_text.h"
#include "render/picture_readers.h"

namespace {

// Decode buffers, reused by every load (loading runs on the main thread, one picture at a time);
// nothing of a decoded picture is kept once its texture is filled.
uint8_t rgbBuffer[kMaxPicturePixels * 3];
uint8_t rgbaBuffer[kMaxPicturePixels * 4];
uint8_t indexBuffer[kMaxPicturePixels];
uint8_t paletteBuffer[kPcxPaletteBytes];

// Which file asked for the pictures being loaded now, for the messages; empty for the demo's own.
std::string pictureRequester;

// The message box says which picture; standard error says what is wrong with it, and which file
// named it when a data file did.
uint32_t ReportUnreadable(Renderer& renderer, const char* name) {
  const std::string shown = platform::TerminalSafe(name != nullptr ? name : "picture");
  if (pictureRequester.empty()) {
    std::fprintf(stderr, "%s: %s\n", shown.c_str(), PictureFault());
  } else {
    std::fprintf(stderr, "%s (named by %s): %s\n", shown.c_str(),
                 platform::TerminalSafe(pictureRequester).c_str(), PictureFault());
  }
  const std::string text = std::string("Error loading ") + (name != nullptr ? name : "");
  renderer.Fail(text.c_str());
  return kNoTexture;
}

// The chosen formats, or null before the device listed any of that kind.
const DDPIXELFORMAT* OpaqueFormat(const Renderer& renderer) {
  const TextureFormatLists& lists = GetTextureFormatLists();
  return lists.count16 > 0 ? &lists.formats16[renderer.chosenOpaqueFormat] : nullptr;
}
const DDPIXELFORMAT* AlphaFormat(const Renderer& renderer) {
  const TextureFormatLists& lists = GetTextureFormatLists();
  return lists.countAlpha > 0 ? &lists.alpha16[renderer.chosenAlphaFormat] : nullptr;
}
const DDPIXELFORMAT* PalettizedFormat(const Renderer& renderer) {
  const TextureFormatLists& lists = GetTextureFormatLists();
  return lists.countPalettized > 0 ? &lists.palettized[renderer.chosenPalettizedFormat] : nullptr;
}

// Rows of a locked surface need not be aligned for 16-bit stores.
void Store16(void* row, int32_t x, uint16_t pixel) {
  std::memcpy(static_cast<uint8_t*>(row) + static_cast<size_t>(x) * 2, &pixel, 2);
}

// Channels pack independently (PackPixel16 ORs them), so a table of each channel's packed value
// per 8-bit input, built through PackPixel16 itself, gives the same pixels at a fraction of the
// cost.
template <int kChannels>
struct ChannelTables {
  ChannelTables(const ChannelLayout* layout, uint8_t (*convert)(uint8_t)) {
    for (int c = 0; c < kChannels; ++c) {
      for (int v = 0; v < 256; ++v) {
        uint8_t values[kChannels] = {};
        values[c] = convert(static_cast<uint8_t>(v));
        packed[c][v] = PackPixel16(layout, kChannels, values);
      }
    }
  }
  uint16_t Pack(const uint8_t* in) const {
    uint16_t pixel = 0;
    for (int c = 0; c < kChannels; ++c) pixel |= packed[c][in[c]];
    return pixel;
  }
  uint16_t packed[kChannels][256];
};

// Channel conversions of the 24-bit Targa formats. Halving after the shift to the channel's width
// is the same as halving before it, so PackPixel16 of the halved value gives the packed half.
uint8_t AsRead(uint8_t v) { return v; }
uint8_t Half(uint8_t v) { return static_cast<uint8_t>(v >> 1); }
uint8_t NegativeHalf(uint8_t v) { return static_cast<uint8_t>((255 - v) >> 1); }

template <uint8_t (*kChannel)(uint8_t)>
uint32_t LoadTga24Picture(Renderer& renderer, DataArchive* archive, const char* name) {
  int32_t width = 0;
  int32_t height = 0;
  if (archive == nullptr || ReadTga24(*archive, name, width, height, rgbBuffer) != kPictureRead) {
    return ReportUnreadable(renderer, name);
  }
  const DDPIXELFORMAT* format = OpaqueFormat(renderer);
  if (format == nullptr) return kNoTexture;
  const ChannelTables<3> tables(renderer.opaqueLayout, kChannel);
  return renderer.CreateTexture(width, height, *format, [&](int32_t row, void* pixels) {
    const uint8_t* in = rgbBuffer + static_cast<size_t>(row) * width * 3;
    for (int32_t x = 0; x < width; ++x, in += 3) Store16(pixels, x, tables.Pack(in));
  });
}

uint32_t LoadTga32(Renderer& renderer, DataArchive* archive, const char* name) {
  int32_t width = 0;
  int32_t height = 0;
  if (archive == nullptr || ReadTga32(*archive, name, width, height, rgbaBuffer) != kPictureRead) {
    return ReportUnreadable(renderer, name);
  }
  const DDPIXELFORMAT* format = AlphaFormat(renderer);
  if (format == nullptr) return kNoTexture;
  const ChannelTables<4> tables(renderer.alphaLayout, AsRead);
  return renderer.CreateTexture(width, height, *format, [&](int32_t row, void* pixels) {
    const uint8_t* in = rgbaBuffer + static_cast<size_t>(row) * width * 4;
    for (int32_t x = 0; x < width; ++x, in += 4) Store16(pixels, x, tables.Pack(in));
  });
}

// Formats 2 and 5: an index gives the same texel wherever it stands, so one table of 256 packed
// texels serves the whole picture.
template <bool kAlphaIsIndex>
uint32_t LoadPcxIndexPicture(Renderer& renderer, DataArchive* archive, const char* name) {
  int32_t width = 0;
  int32_t height = 0;
  if (archive == nullptr ||
      ReadPcxArchive(*archive, name, width, height, indexBuffer, paletteBuffer) != kPictureRead) {
    return ReportUnreadable(renderer, name);
  }
  const DDPIXELFORMAT* format = AlphaFormat(renderer);
  if (format == nullptr) return kNoTexture;
  uint16_t texels[256];
  for (int index = 0; index < 256; ++index) {
    const uint8_t inverse = static_cast<uint8_t>(255 - index);
    const uint8_t alpha = kAlphaIsIndex ? static_cast<uint8_t>(index) : inverse;
    const uint8_t values[4] = {inverse, inverse, inverse, alpha};
    texels[index] = PackPixel16(renderer.alphaLayout, 4, values);
  }
  return renderer.CreateTexture(width, height, *format, [&](int32_t row, void* pixels) {
    const uint8_t* in = indexBuffer + static_cast<size_t>(row) * width;
    for (int32_t x = 0; x < width; ++x) Store16(pixels, x, texels[in[x]]);
  });
}

// Format 1: a plain file, as an 8-bit palettized texture when the device has one, else in the
// opaque format with the indices kept beside the slot.
uint32_t LoadPcxFile(Renderer& renderer, DataArchive* /*archive*/, const char* name) {
  int32_t width = 0;
  int32_t height = 0;
  if (ReadPcxFile(name, width, height, indexBuffer, paletteBuffer) != kPictureRead) {
    return ReportUnreadable(renderer, name);
  }
  const size_t pixelCount = static_cast<size_t>(width) * height;

  const DDPIXELFORMAT* palettized =
      renderer.palettizedAvailable ? PalettizedFormat(renderer) : nullptr;
  if (palettized != nullptr) {
    const uint32_t slot =
        renderer.CreateTexture(width, height, *palettized, [&](int32_t row, void* pixels) {
          std::memcpy(pixels, indexBuffer + static_cast<size_t>(row) * width,
                      static_cast<size_t>(width));
        });
    if (slot == kNoTexture) return kNoTexture;
    PALETTEENTRY entries[256];
    for (int i = 0; i < 256; ++i) {
      entries[i] =
          PALETTEENTRY{paletteBuffer[i * 3], paletteBuffer[i * 3 + 1], paletteBuffer[i * 3 + 2], 1};
    }
    IDirectDrawPalette*& palette = renderer.palettes[slot];
    if (SUCCEEDED(renderer.directDraw4->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries,
                                                      &palette, nullptr))) {
      renderer.textureSurfaces[slot]->SetPalette(palette);
    } else {
      palette = nullptr;
    }
    return slot;
  }

  const DDPIXELFORMAT* format = OpaqueFormat(renderer);
  if (format == nullptr) return kNoTexture;
  uint16_t texels[256];
  for (int i = 0; i < 256; ++i)
    texels[i] = PackPixel16(renderer.opaqueLayout, 3, &paletteBuffer[i * 3]);
  const uint32_t slot =
      renderer.CreateTexture(width, height, *format, [&](int32_t row, void* pixels) {
        const uint8_t* in = indexBuffer + static_cast<size_t>(row) * width;
        for (int32_t x = 0; x < width; ++x) Store16(pixels, x, texels[in[x]]);
      });
  if (slot == kNoTexture) return kNoTexture;
  // Slots are never freed, so the copy lives as long as its texture.
  auto copy = std::make_unique<uint8_t[]>(pixelCount);
  std::memcpy(copy.get(), indexBuffer, pixelCount);
  renderer.indexCopies[slot] = copy.release();
  renderer.indexCopyWidth[slot] = width;
  renderer.indexCopyHeight[slot] = height;
  return slot;
}

constexpr PictureLoader kLoaders[] = {
    LoadTga24Picture<AsRead>,        // kPictureTga24
    LoadPcxFile,                     // kPicturePcxFile
    LoadPcxIndexPicture<false>,      // kPicturePcxInverse
    LoadTga24Picture<Half>,          // kPictureTga24Half
    LoadTga24Picture<NegativeHalf>,  // kPictureTga24NegativeHalf
    LoadPcxIndexPicture<true>,       // kPicturePcxAlphaIndex
    LoadTga32,                       // kPictureTga32
};
static_assert(std::size(kLoaders) == kPictureTga32 + 1);

}  // namespace

PictureRequester::PictureRequester(std::string file) { pictureRequester = std::move(file); }
PictureRequester::~PictureRequester() { pictureRequester.clear(); }

PictureLoader PictureLoaderFor(int32_t format) {
  if (format < 0 || format >= static_cast<int32_t>(std::size(kLoaders))) return nullptr;
  return kLoaders[format];
}
