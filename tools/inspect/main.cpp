// zorvak-inspect: the tool for people who work on the demo's data files.
#include <cstdio>
#include <string>
#include <vector>

#include "inspect_command.h"

#ifndef ZORVAK_VERSION
#define ZORVAK_VERSION "0"
#endif

namespace {

// Prints text word by word in lines of at most kWidth columns, the first after `first`, the
// others after `rest`.
void PrintWrapped(const std::string& text, const std::string& first, const std::string& rest) {
  constexpr size_t kWidth = 78;
  std::string line = first;
  bool empty = true;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!empty && line.size() + 1 + word.size() > kWidth) {
      std::printf("%s\n", line.c_str());
      line = rest;
      empty = true;
    }
    line += (empty ? "" : " ") + word;
    empty = false;
    start = end + 1;
  }
  std::printf("%s\n", line.c_str());
}

void PrintHelp() {
  std::printf(
      "usage: zorvak-inspect COMMAND ARGUMENTS...\n       zorvak-inspect --help | --version\n\n"
      "commands:\n");
  // Each command on its line, its summary below it, to fit a terminal of 80 columns.
  for (const InspectCommand& command : InspectCommands()) {
    PrintWrapped(std::string(command.name) + " " + command.arguments, "  ", "      ");
    PrintWrapped(command.summary, "      ", "      ");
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
