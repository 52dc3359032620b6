#pragma once

#include "content/archive_writer.h"

namespace content {

// Adds every picture entry of the archive.
void AddPictures(ArchiveWriter& archive);

}  // namespace content
