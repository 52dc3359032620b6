// Small archives on disk for the reader's tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archive/data_archive.h"

std::vector<uint8_t> Bytes(const std::string& text);

// Builds an archive with ArchiveWriter from (name, contents) pairs.
std::vector<uint8_t> BuildArchive(const std::vector<std::pair<std::string, std::string>>& entries);

// Overwrites the little-endian u32 at `at`.
void PatchU32(std::vector<uint8_t>& archive, size_t at, uint32_t value);
size_t RecordAt(uint32_t index);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& Path() const { return path; }
  std::filesystem::path Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

 private:
  std::filesystem::path path;
};

// Writes the bytes to a file and opens it; fails the test if it does not open.
std::unique_ptr<DataArchive> OpenBytes(const TempDir& dir, const std::vector<uint8_t>& bytes);
