/*
 * Prints a music module's sync commands as a table. The file is loaded whole, then
 * ListSyncCommands turns the bytes into rows or fills in an error text. The header waits until
 * that has succeeded, so a failure leaves standard output empty, while a module without commands
 * prints the header alone.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "inspect_command.h"
#include "platform/sound/sync_reader.h"

// Every sync command of a module: where it sits in the song and when it plays.
int RunSyncCommand(const std::vector<std::string>& arguments) {
  const InspectCommand& self = *FindInspectCommand("sync");
  if (arguments.size() != 1) return ReportUsage(self, "expects one music module");
  const std::string& path = arguments[0];
  std::ifstream in(path, std::ios::binary);
  if (!in) return ReportError(path + ": cannot open: " + std::strerror(errno));
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  std::string error;
  const std::vector<platform::sound::SyncCommand> commands =
      platform::sound::ListSyncCommands(bytes, &error);
  if (!error.empty()) return ReportError(path + ": " + error);
  std::printf("%-6s %-4s %-8s %-8s %-10s %s\n", "order", "row", "pattern", "channel", "time_ms",
              "command");
  for (const platform::sound::SyncCommand& c : commands) {
    std::printf("%-6u %-4u %-8u %-8u %-10.1f %u\n", c.order, c.row, c.pattern, c.channel, c.timeMs,
                c.command);
  }
  return 0;
}
