// What a recording refuses before it begins, and what it says when nothing was written: never
// "recorded 0 frames" to a file or folder that is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/demo_fixture.h"

namespace {

namespace fs = std::filesystem;

struct RefusalCase {
  const char* name;
  bool withData;
  const char* output;  // under the run folder
  std::vector<std::string> extraArgs;
  std::function<void(const fs::path& run)> prepare;
  int exitCode;
  const char* says;
  bool outputMade;  // whether the output exists afterwards (an earlier recording's folder)
};

}  // namespace

TEST(RecordRefusals, NothingIsClaimedOrMadeThatWasNotWritten) {
  const RefusalCase cases[] = {
      {"another file's extension",
       true,
       "take.avi",
       {},
       nullptr,
       1,
       ".avi is not a format the recorder writes",
       false},
      {"a mode the display does not offer",
       true,
       "frames",
       {"--mode", "641x480x32"},
       nullptr,
       2,
       "nothing was recorded",
       false},
      // An empty data folder named outright: without --data the demo would find the built data
      // beside its binary.
      {"no data to play",
       false,
       "take.mp4",
       {"--data", "."},
       nullptr,
       255,
       "nothing was recorded",
       false},
      {"a folder holding an earlier recording",
       true,
       "frames",
       {},
       [](const fs::path& run) {
         fs::create_directories(run / "frames");
         std::ofstream(run / "frames" / "frame-000000.png") << "earlier";
       },
       1,
       "already holds a recording",
       true},
      {"a folder that cannot be looked at",
       true,
       "loop/frames",
       {},
       [](const fs::path& run) { fs::create_directory_symlink("loop", run / "loop"); },
       1,
       "cannot record to",
       false},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    DemoFolder folder(
        c.withData ? std::vector<std::string>{"zorvak.dat", "Kesdemo.xm", "pefectos.txt", "kk4.msh"}
                   : std::vector<std::string>{});
    if (c.prepare) c.prepare(folder.Path());
    const fs::path output = folder.Path() / c.output;
    std::vector<std::string> args = {"--record", output.string(), "--seconds", "0.2"};
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
    const auto result = folder.Run(args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("recorded "), std::string::npos) << result.err;
    std::error_code ignored;
    EXPECT_EQ(fs::exists(output, ignored), c.outputMade);
    // Nothing of an earlier recording is changed.
    if (c.outputMade) {
      std::ifstream earlier(output / "frame-000000.png");
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "earlier");
    }
  }
}
