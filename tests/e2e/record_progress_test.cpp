// What a recording says: an updating line while it runs on a terminal, one summary line at the
// end, and no updating line where standard error is not a terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/demo_fixture.h"

namespace {

// Runs the demo in `folder` with its standard output and error on a pseudo-terminal; returns what
// it wrote there and its exit code.
std::string RunOnTerminal(const std::filesystem::path& folder, std::vector<std::string> args,
                          int* exitCode) {
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    std::vector<char*> argv = {const_cast<char*>(ZORVAK_BIN)};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(ZORVAK_BIN, argv.data());
    _exit(127);
  }
  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has gone
    output.append(buffer, static_cast<size_t>(n));
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

TEST(RecordProgress, OnATerminalALineIsRewrittenThenSummed) {
  DemoFolder folder;
  int exitCode = -1;
  const std::string said =
      RunOnTerminal(folder.Path(), {"--record", "take", "--seconds", "1"}, &exitCode);
  ASSERT_EQ(exitCode, 0) << said;
  EXPECT_NE(said.find("\rrecording 0:00.0 of 0:01.0, "), std::string::npos) << said;
  EXPECT_NE(said.find(" left"), std::string::npos) << said;
  const size_t summary =
      said.find("zorvak: recorded 60 frames (1.0 s at 60 fps) and 1.0 s of sound");
  ASSERT_NE(summary, std::string::npos) << said;
  EXPECT_EQ(said.find("recording ", summary), std::string::npos) << "the line comes before";
}

TEST(RecordProgress, ElsewhereOnlyTheSummary) {
  DemoFolder folder;
  const auto result = folder.Run({"--record", "take", "--seconds", "0.5", "--fps", "30"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err.find('\r'), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("zorvak: recorded 15 frames (0.5 s at 30 fps) and 0.5 s of sound to "
                            "take in "),
            std::string::npos)
      << result.err;
}

}  // namespace
