// The archive reader: the table of any bytes, then every entry found again and read through the
// bounded reads and the line reader.
#include <cstring>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ArchiveOpenResult result =
      DataArchive::FromBytes("fuzz.dat", std::vector<uint8_t>(data, data + size));
  if (!result.archive) {
    fuzz::Check(!result.message.empty());
    return 0;
  }
  DataArchive& archive = *result.archive;
  static char line[kArchiveLineBufferSize];
  for (uint32_t i = 0; i < archive.Count() && i < 64; ++i) {
    const ArchiveEntry& entry = archive.Entry(i);
    fuzz::Check(entry.offset <= entry.end && entry.end <= size);
    const std::string name = DataArchive::EntryName(entry);
    fuzz::Check(archive.Find(name.c_str()));  // an earlier entry of the same name may answer
    uint8_t bytes[64];
    for (const uint32_t n : {7u, 64u, 0xFFFFFFFFu, 1u}) archive.ReadBytes(bytes, n < 64 ? n : 64);
    archive.ReadBytes(bytes, 0xFFFFFFFFu);  // skipped: nothing may be delivered past the entry
    archive.Find(name.c_str());
    for (int lines = 0; lines < 1000 && archive.ReadLine(line) != nullptr; ++lines) {
      fuzz::Check(std::strlen(line) < kArchiveLineBufferSize);
    }
  }
  return 0;
}
