// Effect 8 alone in virtual time, driven through its presets by a script: each preset against the
// same run without it.
#include <gtest/gtest.h>

#include <vector>

#include "support/command_runs.h"

namespace {

using testsupport::Change;
using testsupport::CommandStep;

TEST(DeformRun, EveryPresetChangesThePictureFromItsTick) {
  const std::vector<CommandStep> steps = {
      {201, 8, 7, Change::kVisible, "waves"},
      {202, 16, 10, Change::kVisible, "tube"},
      {203, 24, 13, Change::kVisible, "layered warp"},
      {204, 32, 16, Change::kVisible, "rotozoom"},
      {205, 40, 19, Change::kVisible, "rotozoom out"},
      {206, 48, 22, Change::kVisible, "layered tube"},
      {207, 56, 25, Change::kVisible, "layered rotozoom"},
      {210, 60, 27, Change::kNone, "not a preset"},
  };
  testsupport::ExpectEachCommandShows(8, steps, 20.0);  // a preset changes the whole picture
}

}  // namespace
