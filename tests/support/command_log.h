// The lines the demo prints with --log-commands: "<clock ms> <source> <command>".
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

struct LoggedCommand {
  unsigned clockMs;
  std::string source;  // music, script or key
  unsigned command;
};

// Every command line of the output, in order; other lines are skipped.
inline std::vector<LoggedCommand> ParseCommandLog(const std::string& out) {
  std::vector<LoggedCommand> commands;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    LoggedCommand c;
    if (fields >> c.clockMs >> c.source >> c.command) commands.push_back(c);
  }
  return commands;
}

}  // namespace testsupport
