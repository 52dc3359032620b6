/*
 * Copies one named archive entry, byte for byte, into a separate file. The entry is read into
 * memory before the output is opened, so a failed open or an unknown name leaves an existing
 * output file untouched. After that, a failed write removes the output.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "archive/data_archive.h"
#include "inspect_command.h"

int RunExtractCommand(const std::vector<std::string>& arguments) {
  const InspectCommand& self = *FindInspectCommand("extract");
  if (arguments.size() != 3)
    return ReportUsage(self, "expects an archive, an entry name and an output file");
  const std::string& archivePath = arguments[0];
  const std::string& name = arguments[1];
  const std::string& outPath = arguments[2];

  const std::unique_ptr<DataArchive> archive = OpenArchiveForInspection(archivePath);
  if (archive == nullptr) return 1;
  if (!archive->Find(name.c_str())) {
    return ReportError(archivePath + ": no entry named \"" + name + "\"");
  }
  // Find comes first: the size is taken from the position it leaves, so 300 to 420 gives 120
  // bytes.
  std::vector<uint8_t> bytes(archive->End() - archive->Position());
  archive->ReadBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));

  // The archive is an input: never overwrite it.
  std::error_code ignored;
  if (std::filesystem::equivalent(archivePath, outPath, ignored)) {
    return ReportError(outPath + ": is the archive itself; choose another output file");
  }
  std::FILE* out = std::fopen(outPath.c_str(), "wb");
  if (out == nullptr) return ReportError(outPath + ": cannot create: " + std::strerror(errno));
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // Closing flushes buffered data, so a full disk may show up only here.
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    std::remove(outPath.c_str());
    return ReportError(outPath + ": cannot write the entry's " + std::to_string(bytes.size()) +
                       " bytes");
  }
  return 0;
}
