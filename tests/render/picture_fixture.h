// Small picture files and archives for the reader and loader tests, written byte by byte so that
// each test can cut, pad or corrupt exactly the field it is about.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archive/data_archive.h"

using Bytes = std::vector<uint8_t>;

struct TgaHeader {
  int width = 2;
  int height = 2;
  uint8_t imageType = 2;
  uint8_t depth = 24;
  uint8_t idLength = 0;
};
// The header followed by `pixels` as stored: blue, green, red (alpha), bottom row first.
Bytes Tga(const TgaHeader& header, const Bytes& pixels);

struct PcxHeader {
  int width = 4;
  int height = 1;
  int xmin = 0;
  int ymin = 0;
  uint8_t manufacturer = 10;
  uint8_t encoding = 1;
  uint8_t bitsPerPixel = 8;
  uint8_t planes = 1;
  int bytesPerLine = -1;  // -1: the width
};
// The header, the run-length data as given, then the marker and `paletteBytes` bytes of a palette
// whose entry i is (i, 255 - i, i / 2). A negative marker writes no marker.
Bytes Pcx(const PcxHeader& header, const Bytes& runs, int marker = 12, size_t paletteBytes = 768);
uint8_t PaletteByte(size_t at);

// A fresh folder, removed with the object, holding archives and plain files.
class PictureFolder {
 public:
  PictureFolder();
  ~PictureFolder();
  PictureFolder(const PictureFolder&) = delete;
  PictureFolder& operator=(const PictureFolder&) = delete;

  std::filesystem::path Write(const std::string& name, const Bytes& bytes) const;
  // Packs the entries into an archive file named `file`.
  std::filesystem::path WriteArchive(const std::string& file,
                                     const std::vector<std::pair<std::string, Bytes>>& entries);
  // Packs the entries into a new archive file and opens it; null (with a test failure) if not.
  std::unique_ptr<DataArchive> Archive(const std::vector<std::pair<std::string, Bytes>>& entries);
  const std::filesystem::path& Path() const { return path; }

 private:
  std::filesystem::path path;
  int archives = 0;
};
