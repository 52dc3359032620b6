/*
 * Builds TGA and PCX pictures as byte vectors and puts them on disk for the tests. The builders
 * copy header values and pixel data as given, without checking that they agree, which is how a
 * test gets a picture with one wrong field. PictureFolder owns a temporary directory: it writes
 * such bytes as plain files, or packs them with ArchiveWriter and opens the result as a
 * DataArchive. The directory and its files go when the object does, so paths from it must not be
 * used later.
 */
#include "render/picture_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "content/archive_writer.h"

namespace {

// Little-endian, as both formats store their numbers: 1024 is written as 0x00, 0x04. Only the low
// 16 bits are kept.
void Put16(Bytes& bytes, size_t at, int value) {
  bytes[at] = static_cast<uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

Bytes Tga(const TgaHeader& header, const Bytes& pixels) {
  Bytes bytes(18, 0);
  bytes.reserve(18 + pixels.size());
  // This sets only the length field; no ID bytes are added after the header. Header bytes not
  // assigned here stay zero.
  bytes[0] = header.idLength;
  bytes[2] = header.imageType;
  Put16(bytes, 12, header.width);
  Put16(bytes, 14, header.height);
  bytes[16] = header.depth;
  bytes.insert(bytes.end(), pixels.begin(), pixels.end());
  return bytes;
}

// Byte `at` belongs to entry at / 3, channel at % 3. For example, 385 is the green of entry 128:
// 255 - 128 = 127.
uint8_t PaletteByte(size_t at) {
  const size_t index = at / 3;
  switch (at % 3) {
    case 0:
      return static_cast<uint8_t>(index);
    case 1:
      return static_cast<uint8_t>(255 - index);
    default:
      return static_cast<uint8_t>(index / 2);
  }
}

Bytes Pcx(const PcxHeader& header, const Bytes& runs, int marker, size_t paletteBytes) {
  Bytes bytes(128, 0);
  bytes.reserve(128 + runs.size() + 1 + paletteBytes);
  bytes[0] = header.manufacturer;
  bytes[1] = 5;
  bytes[2] = header.encoding;
  bytes[3] = header.bitsPerPixel;
  Put16(bytes, 4, header.xmin);
  Put16(bytes, 6, header.ymin);
  // PCX stores the last column and row, not the size, so a width of 3 from xmin 0 is written as 2.
  // A height of 0 gives -1, which Put16 stores as 0xFFFF.
  Put16(bytes, 8, header.xmin + header.width - 1);
  Put16(bytes, 10, header.ymin + header.height - 1);
  bytes[65] = header.planes;
  Put16(bytes, 66, header.bytesPerLine < 0 ? header.width : header.bytesPerLine);
  bytes.insert(bytes.end(), runs.begin(), runs.end());
  // The marker directly follows the run data, so after four bytes of runs it lies at offset 132.
  if (marker >= 0) bytes.push_back(static_cast<uint8_t>(marker));
  for (size_t i = 0; i < paletteBytes; ++i) bytes.push_back(PaletteByte(i));
  return bytes;
}

PictureFolder::PictureFolder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "zorvak-pictures-XXXXXX").string();
  // mkdtemp replaces the X characters in the string itself, so it needs a writable buffer, and the
  // name is valid only after the call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

PictureFolder::~PictureFolder() {
  std::error_code ignored;
  // The overload with an error code doesn't throw on a failed removal, which a destructor must not
  // do.
  std::filesystem::remove_all(path, ignored);
}

std::filesystem::path PictureFolder::Write(const std::string& name, const Bytes& bytes) const {
  const std::filesystem::path file = path / name;
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // The stream closes as the function returns, so the caller can open the file at once.
  return file;
}

std::filesystem::path PictureFolder::WriteArchive(
    const std::string& file, const std::vector<std::pair<std::string, Bytes>>& entries) {
  ArchiveWriter writer;
  for (const auto& [name, bytes] : entries) writer.Add(name, bytes);
  return Write(file, writer.Build());
}

std::unique_ptr<DataArchive> PictureFolder::Archive(
    const std::vector<std::pair<std::string, Bytes>>& entries) {
  // The counter gives each archive its own name, so a second one doesn't overwrite a file that an
  // earlier DataArchive was opened from.
  const std::string file = "archive" + std::to_string(archives++) + ".dat";
  ArchiveOpenResult result = DataArchive::OpenPath(WriteArchive(file, entries).string());
  EXPECT_EQ(result.error, ArchiveOpenError::kNone) << result.message;
  // The archive is a member of a local, which a return doesn't move by itself; a unique_ptr can't
  // be copied.
  return std::move(result.archive);
}
