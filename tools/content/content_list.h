#pragma once

#include "content/archive_writer.h"

namespace content {

// Every entry of zorvak.dat, effect by effect.
void AddAllEntries(ArchiveWriter& archive);

}  // namespace content
