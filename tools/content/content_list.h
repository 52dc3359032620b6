#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/archive_writer.h"

namespace content {

// Every entry of zorvak.dat, effect by effect.
void AddAllEntries(ArchiveWriter& archive);

// Files the demo reads beside the archive (the scene file, say), by name.
struct LooseFile {
  std::string name;
  std::vector<uint8_t> bytes;
};
std::vector<LooseFile> BuildLooseFiles();

}  // namespace content
