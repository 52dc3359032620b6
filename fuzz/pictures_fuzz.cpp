// One picture reader, chosen at build time (PICTURE_READER): the Targa readers and the PCX reader
// over an archive entry, or the PCX reader over a plain file. The decode buffers are exactly the
// demo's size, so any write past them is seen.
#include <span>
#include <vector>

#include "fuzz_support.h"
#include "render/picture_readers.h"

namespace {

std::vector<uint8_t>& Buffer() {
  static std::vector<uint8_t> buffer(static_cast<size_t>(kMaxPicturePixels) * 4);
  return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t width = 0, height = 0;
  [[maybe_unused]] uint8_t palette[kPcxPaletteBytes] = {};
  int result;
#if PICTURE_READER == 0
  auto archive = fuzz::OneEntryArchive("p.tga", data, size);
  std::span<uint8_t> out(Buffer().data(), static_cast<size_t>(kMaxPicturePixels) * 3);
  result = ReadTga24(*archive, "p.tga", width, height, out);
#elif PICTURE_READER == 1
  auto archive = fuzz::OneEntryArchive("p.tga", data, size);
  result = ReadTga32(*archive, "p.tga", width, height, Buffer());
#elif PICTURE_READER == 2
  auto archive = fuzz::OneEntryArchive("p.pcx", data, size);
  std::span<uint8_t> out(Buffer().data(), static_cast<size_t>(kMaxPicturePixels));
  result = ReadPcxArchive(*archive, "p.pcx", width, height, out, palette);
#else
  fuzz::InputOnDisk file("p.pcx", data, size);
  std::span<uint8_t> out(Buffer().data(), static_cast<size_t>(kMaxPicturePixels));
  result = ReadPcxFile(file.Path(), width, height, out, palette);
#endif
  if (result == kPictureRead) {
    fuzz::Check(width > 0 && height > 0 &&
                static_cast<int64_t>(width) * height <= kMaxPicturePixels);
  } else {
    fuzz::Check(PictureFault()[0] != '\0');  // every refusal says why
  }
  return 0;
}
