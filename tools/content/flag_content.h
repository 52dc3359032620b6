#pragma once

#include <string>
#include <vector>

#include "content/archive_writer.h"
#include "content/image.h"

namespace content {

// The flag effect's entries: the flag, its font, its background and its text.
void AddFlagContent(ArchiveWriter& archive);

// Exposed for the content tests.
Image DrawFlag();
Image DrawFlagFont();
Image DrawFlagBackground();
std::vector<std::string> FlagTextLines();
std::string FlagTextFile();

}  // namespace content
