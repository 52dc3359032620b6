/*
 * Makes archive bytes in memory and puts them on disk for the reader to open. A test builds a good
 * archive, may damage a field with PatchU32 at a place found through RecordAt, and writes it into
 * a TempDir that vanishes with the test.
 */
#include "archive_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "content/archive_writer.h"

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> BuildArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
  ArchiveWriter writer;
  for (const auto& [name, contents] : entries) writer.Add(name, Bytes(contents));
  return writer.Build();
}

void PatchU32(std::vector<uint8_t>& archive, size_t at, uint32_t value) {
  // The low byte goes first, and at() throws if the field would run past the end.
  for (int i = 0; i < 4; ++i) archive.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

// A 4-byte count precedes records of 38 bytes, so record 1 starts at 42.
size_t RecordAt(uint32_t index) { return 4 + 38 * static_cast<size_t>(index); }

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zorvak-archive-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the pattern must be a writable string.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

TempDir::~TempDir() {
  // The error_code overload reports failure without throwing, which a destructor must not do.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::filesystem::path TempDir::Write(const std::string& name,
                                     const std::vector<uint8_t>& bytes) const {
  const std::filesystem::path file = path / name;
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return file;
}

std::unique_ptr<DataArchive> OpenBytes(const TempDir& dir, const std::vector<uint8_t>& bytes) {
  ArchiveOpenResult result = DataArchive::OpenPath(dir.Write("test.dat", bytes).string());
  EXPECT_EQ(result.error, ArchiveOpenError::kNone) << result.message;
  return std::move(result.archive);
}
