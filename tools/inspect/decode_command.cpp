// decode ARCHIVE NAME FORMAT OUT.png: runs the demo's own loader for a picture format on the
// headless software device and writes the texture as it landed (16-bit or 8-bit palettized),
// widened to 8 bits per channel, as an RGBA PNG.
#include <png.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/data_archive.h"
#include "inspect_command.h"
#include "platform/options.h"
#include "render/picture_readers.h"
#include "render/renderer.h"

namespace {

// The position in this array is the format's number, so the order must match the loader's format
// codes and the numbers in the command's help text.
constexpr const char* kFormatNames[] = {
    "Tga24", "PcxFile", "PcxInverse", "Tga24Half", "Tga24NegativeHalf", "PcxAlphaIndex", "Tga32",
};
constexpr int kFormatCount = static_cast<int>(std::size(kFormatNames));

// A code 0..6, or a format's name in any case.
bool ParseFormat(const std::string& text, int32_t& format) {
  const char* end = text.data() + text.size();
  const auto [last, error] = std::from_chars(text.data(), end, format);
  // A number counts only if it uses up the whole text. "2" is accepted, "7" and "-1" are refused
  // at once, and "2x" goes on to the name comparison, where it fails.
  if (error == std::errc() && last == end) return format >= 0 && format < kFormatCount;
  for (int i = 0; i < kFormatCount; ++i) {
    // Equal length is checked first because std::equal reads as many characters from the name as
    // the text has.
    if (text.size() == std::strlen(kFormatNames[i]) &&
        std::equal(text.begin(), text.end(), kFormatNames[i], [](char a, char b) {
          // std::tolower is undefined for negative values other than EOF, which a plain char can
          // hold, hence the casts.
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      format = i;
      return true;
    }
  }
  return false;
}

// Gives "0 Tga24, 1 PcxFile, ..." for the message about an unknown format.
std::string FormatList() {
  std::string list;
  for (int i = 0; i < kFormatCount; ++i) {
    list += (i == 0 ? "" : ", ") + std::to_string(i) + " " + kFormatNames[i];
  }
  return list;
}

// The readers share their result codes, so targa chooses the wording that fits the kind of file.
std::string ReasonFor(int result, bool targa) {
  switch (result) {
    case kPictureMissing:
      return "not found";
    case kPictureWrongKind:
      return targa ? "not an uncompressed true-colour Targa (image type 2)"
                   : "not a PCX picture (manufacturer byte 10)";
    case kPictureNotRunLength8:
      return "not an 8-bit run-length PCX picture";
    case kPictureUnsupportedLayout:
      return targa ? "a Targa layout the loader does not take (an ID field, the wrong pixel "
                     "depth, no pixels, or more than 262144 pixels)"
                   : "a PCX layout the loader does not take (several planes, padded rows, no "
                     "pixels, or more than 262144 pixels)";
    case kPictureNoPaletteMarker:
      return "no palette marker (byte 12) after the pixel data";
    default:
      return "unreadable (result " + std::to_string(result) + ")";
  }
}

// The loader's own reader, run once beforehand so that a refusal can be explained.
int CheckPicture(DataArchive* archive, const std::string& name, int32_t format, bool& targa) {
  // Allocated on the first call and kept, with four bytes per pixel to cover the 32-bit format.
  // The pixels are thrown away, since only the result code matters; being static, the buffer
  // cannot serve two threads at once.
  static std::vector<uint8_t> buffer(kMaxPicturePixels * 4);
  uint8_t palette[kPcxPaletteBytes];
  int32_t width = 0;
  int32_t height = 0;
  // Set before a reader runs, because the caller needs it for ReasonFor when the reader fails.
  targa = format == kPictureTga24 || format == kPictureTga24Half ||
          format == kPictureTga24NegativeHalf || format == kPictureTga32;
  // This must stay ahead of the other readers: for a plain file the archive pointer is null, and
  // the lines below dereference it.
  if (format == kPicturePcxFile) return ReadPcxFile(name.c_str(), width, height, buffer, palette);
  if (format == kPictureTga32) return ReadTga32(*archive, name.c_str(), width, height, buffer);
  if (targa) return ReadTga24(*archive, name.c_str(), width, height, buffer);
  // What remains is the two PCX formats read from the archive, which differ in later conversion
  // but not in reading.
  return ReadPcxArchive(*archive, name.c_str(), width, height, buffer, palette);
}

// One channel widened from its mask's bits to 8, so that full stays full.
uint8_t Widen(uint32_t pixel, uint32_t mask, uint8_t absent) {
  // A layout without this channel has a zero mask, which would otherwise lead to a division by
  // zero; the caller supplies the value to use.
  if (mask == 0) return absent;
  // Shifts the mask down to get the channel's largest value, which assumes its bits are
  // contiguous: 0xF800 gives 31.
  const uint32_t max = mask >> std::countr_zero(mask);
  const uint32_t value = (pixel & mask) >> std::countr_zero(mask);
  // Adding max / 2 rounds to nearest. With five bits, 31 becomes 255 and 16 becomes (4080 + 15) /
  // 31 = 132.
  return static_cast<uint8_t>((value * 255 + max / 2) / max);
}

// Lists the bits per channel with alpha first, leaving out channels that are absent: "5-6-5" or
// "4-4-4-4".
std::string FormatText(const DDPIXELFORMAT& f) {
  if (f.rgbBitCount <= 8) return "8-bit palettized";
  std::string text;
  for (DWORD mask : {f.rgbAlphaBitMask, f.rBitMask, f.gBitMask, f.bBitMask}) {
    if (mask == 0) continue;
    text += (text.empty() ? "" : "-") + std::to_string(std::popcount(mask));
  }
  return text;
}

// The texture in slot, read through a lock, as RGBA rows top first.
std::string ReadTexture(Renderer& renderer, uint32_t slot, std::vector<uint8_t>& rgba, int& width,
                        int& height, std::string& layout) {
  IDirectDrawSurface4* surface = renderer.GetTextureSurface(slot);
  DDSURFACEDESC2 d = {};
  // DirectDraw requires the structure's size to be filled in before the call.
  d.size = sizeof(d);
  if (surface == nullptr || FAILED(surface->Lock(nullptr, &d, 0, nullptr))) {
    return "the texture could not be locked";
  }
  // The size comes from the locked surface rather than the picture file, so the PNG shows what the
  // device holds. These outputs are untouched if the lock fails.
  width = static_cast<int>(d.width);
  height = static_cast<int>(d.height);
  layout = FormatText(d.pixelFormat);
  PALETTEENTRY palette[256] = {};
  const bool palettized = d.pixelFormat.rgbBitCount <= 8;
  if (palettized && (renderer.palettes[slot] == nullptr ||
                     FAILED(renderer.palettes[slot]->GetEntries(0, 0, 256, palette)))) {
    // The surface is locked by now, so this early return has to unlock it as well.
    surface->Unlock(nullptr);
    return "the palettized texture has no palette";
  }
  rgba.resize(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    // Source rows are pitch bytes apart, which can be more than the pixels need, while the output
    // rows are packed tightly. Stepping by width instead would skew the picture.
    const uint8_t* row = static_cast<const uint8_t*>(d.surface) + static_cast<size_t>(y) * d.pitch;
    uint8_t* out = rgba.data() + static_cast<size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x, out += 4) {
      if (palettized) {
        const PALETTEENTRY& entry = palette[row[x]];
        out[0] = entry.red;
        out[1] = entry.green;
        out[2] = entry.blue;
        // Palettized texels are written as opaque; the alpha channel carries nothing from the
        // palette.
        out[3] = 255;
        continue;
      }
      uint16_t pixel;
      // Layouts above 8 bits are read as 16-bit pixels, two bytes each. Copying the bytes avoids
      // an unaligned or wrongly typed read.
      std::memcpy(&pixel, row + 2 * x, 2);
      const DDPIXELFORMAT& f = d.pixelFormat;
      out[0] = Widen(pixel, f.rBitMask, 0);
      out[1] = Widen(pixel, f.gBitMask, 0);
      out[2] = Widen(pixel, f.bBitMask, 0);
      // A layout without alpha bits comes out opaque, whereas a missing colour channel comes out
      // as 0.
      out[3] = Widen(pixel, f.rgbAlphaBitMask, 255);
    }
  }
  surface->Unlock(nullptr);
  // An empty string means success; otherwise the text is the error to report. WriteRgbaPng follows
  // the same rule.
  return {};
}

std::string WriteRgbaPng(const std::string& path, const std::vector<uint8_t>& rgba, int width,
                         int height) {
  png_image image = {};
  // libpng's simplified interface checks this field, so it must be set before the write.
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  // A row stride of 0 tells libpng that the rows are packed tightly, as ReadTexture leaves them.
  // The call returns 0 on failure.
  if (png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) == 0) {
    std::string message = std::string("cannot write the PNG: ") + image.message;
    png_image_free(&image);
    // Keeps a failed write from leaving a partial PNG behind.
    std::remove(path.c_str());
    return message;
  }
  return {};
}

// Compares the files themselves, so two spellings of a path or a link to the same file count as
// equal. If the output does not exist yet, the call gives false and the command goes on.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ignored;
  return std::filesystem::equivalent(a, b, ignored);
}

}  // namespace

int RunDecodeCommand(const std::vector<std::string>& arguments) {
  const InspectCommand& self = *FindInspectCommand("decode");
  if (arguments.size() != 4) {
    return ReportUsage(self, "expects an archive, an entry name, a picture format and a PNG file");
  }
  const std::string& archivePath = arguments[0];
  const std::string& name = arguments[1];
  const std::string& outPath = arguments[3];
  int32_t format = -1;
  if (!ParseFormat(arguments[2], format)) {
    return ReportUsage(self,
                       "unknown picture format \"" + arguments[2] + "\"; one of " + FormatList());
  }
  // Inputs are never written.
  if (SameFile(archivePath, outPath) || SameFile(name, outPath)) {
    // NAME is compared for archive formats too, so an entry name that is also the path of an
    // existing file rules out that file as output.
    return ReportError(outPath + ": is an input; choose another output file");
  }

  // Format 1 reads NAME as a plain file, as the demo does; the archive is then not needed.
  std::unique_ptr<DataArchive> archive;
  if (format != kPicturePcxFile) {
    archive = OpenArchiveForInspection(archivePath);
    // OpenArchiveForInspection has already printed the reason.
    if (archive == nullptr) return 1;
  }
  bool targa = false;
  const int result = CheckPicture(archive.get(), name, format, targa);
  if (result != kPictureRead) {
    const std::string where =
        format == kPicturePcxFile ? name : archivePath + ": entry \"" + name + "\"";
    return ReportError(where + ": " + ReasonFor(result, targa));
  }

  // Has to be set before InitWindowed, which creates the device.
  platform::GetOptions().headless = true;
  Renderer& renderer = TheRenderer();
  // The 64 x 64 window does not limit the result, since the PNG takes its size from the texture.
  if (renderer.InitWindowed(64, 64, kDeviceSoftware, "zorvak-inspect", nullptr, SW_HIDE,
                            DefWindowProcA) == nullptr) {
    return ReportError("the headless software device could not be set up");
  }
  // For format 1 the archive pointer passed here is null, and name is a file path.
  const uint32_t slot = renderer.LoadTexture(archive.get(), name.c_str(), format);
  // The picture has already passed CheckPicture, so the message points to the device rather than
  // to the file.
  if (slot == kNoTexture) {
    return ReportError(name + ": the device refused the texture (format " + kFormatNames[format] +
                       ")");
  }

  std::vector<uint8_t> rgba;
  int width = 0;
  int height = 0;
  std::string layout;
  std::string error = ReadTexture(renderer, slot, rgba, width, height, layout);
  // The PNG is written only if the texture was read, so a failed read leaves an existing output
  // file untouched.
  if (error.empty()) error = WriteRgbaPng(outPath, rgba, width, height);
  if (!error.empty()) return ReportError(outPath + ": " + error);
  std::printf("%s: %d x %d, format %d %s, texture %s, written to %s\n", name.c_str(), width, height,
              format, kFormatNames[format], layout.c_str(), outPath.c_str());
  return 0;
}
