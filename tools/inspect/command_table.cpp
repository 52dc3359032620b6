/*
 * Keeps the table of commands, looks them up by name and gives the commands shared helpers for
 * errors, usage text and opening an archive. ReportError and ReportUsage print to stderr and
 * return 1, so a command can end by returning their result. PrintCommandUsage prints the requested
 * help to stdout instead.
 */
#include <cstdio>

#include "archive/data_archive.h"
#include "inspect_command.h"

namespace {

// One row per command, in the order --help shows them. A new command is one file with its Run
// function, its declaration in inspect_command.h and one row here.
constexpr InspectCommand kCommands[] = {
    {"list", "ARCHIVE", "list the archive's entries: name, offset, size", RunListCommand},
    {"extract", "ARCHIVE NAME OUT", "write the bytes of entry NAME to the file OUT",
     RunExtractCommand},
    {"sync", "MODULE",
     "list the module's sync commands: order, row, pattern, channel, time in ms, command",
     RunSyncCommand},
    {"decode", "ARCHIVE NAME FORMAT OUT.png",
     "decode entry NAME with a picture format, by name or number: Tga24 0, PcxFile 1 (reads "
     "NAME as a plain file), PcxInverse 2, Tga24Half 3, Tga24NegativeHalf 4, PcxAlphaIndex 5, "
     "Tga32 6; write the texture as it landed as an RGBA PNG",
     RunDecodeCommand},
    {"replay",
     "TRACE OUT.png [--size WxH] [--repeat N] [--threads N] [--device hardware|software] "
     "[--figures]",
     "replay a frame trace and write its picture as a PNG, through the software device or the "
     "hardware (OpenGL) one; with --repeat, draw it N times and print the median time of drawing "
     "(reading the trace excluded); --figures prints the hardware device's draw calls, state "
     "changes and bytes moved",
     RunReplayCommand},
};

}  // namespace

// The span views a static table, so it stays valid for the whole run.
std::span<const InspectCommand> InspectCommands() { return kCommands; }

// The match is exact, including case. The pointer refers to the static table and must not be
// freed; an unknown name gives nullptr. Commands also find their own row this way, so renaming a
// row means changing the lookup in its Run function too.
const InspectCommand* FindInspectCommand(const std::string& name) {
  for (const InspectCommand& command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

int ReportError(const std::string& message) {
  std::fprintf(stderr, "zorvak-inspect: %s\n", message.c_str());
  return 1;
}

void PrintCommandUsage(const InspectCommand& command) {
  std::printf("usage: zorvak-inspect %s %s\n  %s\n", command.name, command.arguments,
              command.summary);
}

int ReportUsage(const InspectCommand& command, const std::string& problem) {
  std::fprintf(stderr, "zorvak-inspect %s: %s\nusage: zorvak-inspect %s %s\n", command.name,
               problem.c_str(), command.name, command.arguments);
  return 1;
}

// Failures are printed here, so a caller that receives null has only to return 1, as
// RunDecodeCommand does.
std::unique_ptr<DataArchive> OpenArchiveForInspection(const std::string& path) {
  ArchiveOpenResult result = DataArchive::OpenPath(path);
  if (result.error == ArchiveOpenError::kCorruptTable) {
    // Most often another kind of file given by mistake: say that first, the detail after.
    const std::string prefix = path + ": ";
    // Drops a leading path from the message, since the path is printed again in front. For
    // "a.dat", the message "a.dat: bad count" ends up as "a.dat: not an archive, or a damaged one:
    // bad count".
    const std::string detail = result.message.rfind(prefix, 0) == 0
                                   ? result.message.substr(prefix.size())
                                   : result.message;
    ReportError(path + ": not an archive, or a damaged one: " + detail);
  } else if (result.error != ArchiveOpenError::kNone) {
    // Other errors are printed as they come, without adding the path.
    ReportError(result.message);
  }
  return std::move(result.archive);
}
