// The inspector's commands: each one lives in its own file and is listed once in the command table.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

class DataArchive;

struct InspectCommand {
  const char* name;
  const char* arguments;  // as shown in the usage line, e.g. "ARCHIVE NAME OUT"
  const char* summary;
  // Gets the arguments after the command's name; returns the process exit code.
  int (*run)(const std::vector<std::string>& arguments);
};

std::span<const InspectCommand> InspectCommands();
const InspectCommand* FindInspectCommand(const std::string& name);

// Shared by the commands: every error goes to standard error and ends the command with code 1.
int ReportError(const std::string& message);
int ReportUsage(const InspectCommand& command, const std::string& problem);
void PrintCommandUsage(const InspectCommand& command);
// Opens an archive for reading only; prints why on failure and returns null.
std::unique_ptr<DataArchive> OpenArchiveForInspection(const std::string& path);

int RunListCommand(const std::vector<std::string>& arguments);
int RunExtractCommand(const std::vector<std::string>& arguments);
int RunSyncCommand(const std::vector<std::string>& arguments);
int RunDecodeCommand(const std::vector<std::string>& arguments);
int RunReplayCommand(const std::vector<std::string>& arguments);
