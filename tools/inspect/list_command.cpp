/*
 * Prints one row per archive entry, in index order, with its name, offset and size; an empty
 * archive prints nothing and still succeeds.
 */
#include <cstdio>

#include "archive/data_archive.h"
#include "inspect_command.h"

int RunListCommand(const std::vector<std::string>& arguments) {
  const InspectCommand& self = *FindInspectCommand("list");
  if (arguments.size() != 1) return ReportUsage(self, "expects one archive");
  const std::unique_ptr<DataArchive> archive = OpenArchiveForInspection(arguments[0]);
  if (archive == nullptr) return 1;
  for (uint32_t i = 0; i < archive->Count(); ++i) {
    const ArchiveEntry& entry = archive->Entry(i);
    // An entry from offset 100 to end 140 shows size 40.
    std::printf("%-30s %10u %10u\n", DataArchive::EntryName(entry).c_str(), entry.offset,
                entry.end - entry.offset);
  }
  return 0;
}
