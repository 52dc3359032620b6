// Runs a program as a child process in a folder, with its output captured, for the tests that
// exercise the real binaries.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
  int exitCode = -1;  // 0..255 as the shell sees it; -1 if it did not end by itself
  bool timedOut = false;
  int endedBySignal = 0;  // the signal that ended it, when one did (a timeout's kill aside)
  std::string out;
  std::string err;
};

// An empty value in `environment` removes that variable.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workingDirectory,
                         const std::map<std::string, std::string>& environment = {},
                         int timeoutSeconds = 120);

// A fresh, empty folder under the system's temporary folder, removed when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace testsupport
