// Packs named files into the demo's data archive: the count, the table of 38-byte records, then
// every entry's bytes in the order they were added. The same entries give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ArchiveWriter {
 public:
  // Throws std::invalid_argument for an empty name, a name longer than the 30 bytes a record
  // holds, a name with a NUL byte in it, or a name already added.
  void Add(std::string name, std::vector<uint8_t> bytes);

  // Throws std::length_error when the archive would not fit the format's 32-bit offsets.
  std::vector<uint8_t> Build() const;

 private:
  struct Entry {
    std::string name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Entry> entries;
};
