// zorvak-inspect: the tool for people who work on the demo's data files.
#include <cstdio>
#include <string>
#include <vector>

#include "inspect_command.h"

#ifndef ZORVAK_VERSION
#define ZORVAK_VERSION "0"
#endif

namespace {

void PrintHelp() {
  std::printf(
      "usage: zorvak-inspect COMMAND ARGUMENTS...\n       zorvak-inspect --help | --version\n\n"
      "commands:\n");
  for (const InspectCommand& command : InspectCommands()) {
    const std::string line = std::string(command.name) + " " + command.arguments;
    std::printf("  %-28s %s\n", line.c_str(), command.summary);
  }
  std::printf("\nzorvak-inspect COMMAND --help shows one command's usage.\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "zorvak-inspect: no command given (try --help)\n");
    return 1;
  }
  const std::string first = argv[1];
  if (first == "--help" || first == "-h") {
    PrintHelp();
    return 0;
  }
  if (first == "--version") {
    std::printf("zorvak-inspect %s\n", ZORVAK_VERSION);
    return 0;
  }
  const InspectCommand* command = FindInspectCommand(first);
  if (command == nullptr) {
    std::fprintf(stderr, "zorvak-inspect: unknown command \"%s\" (try --help)\n", first.c_str());
    return 1;
  }
  const std::vector<std::string> arguments(argv + 2, argv + argc);
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    PrintCommandUsage(*command);
    return 0;
  }
  return command->run(arguments);
}
