// The two blob effects run alone in the real program, driven by a script of their commands: each
// command against the same run without it.
#include <gtest/gtest.h>

#include <vector>

#include "support/command_runs.h"

namespace {

using testsupport::Change;
using testsupport::CommandStep;

TEST(BlobsRun, RoomCommandsChangeThePictureFromTheirTick) {
  const std::vector<CommandStep> steps = {
      {202, 5, 5, Change::kVisible, "the spring pulls: the blob twists, the background stretches"},
      {203, 10, 8, Change::kNone, "a field mode: the room keeps its walls"},
      {206, 25, 16, Change::kVisible, "the flash, run down by frame 32", 32},
      {201, 35, 18, Change::kVisible, "turn: the camera recedes"},
  };
  testsupport::ExpectEachCommandShows(6, steps, 2.0);
}

TEST(BlobsRun, TunnelCommandsChangeThePictureFromTheirTick) {
  const std::vector<CommandStep> steps = {
      {201, 5, 18, Change::kVisible, "the rings widen"},
      {203, 15, 12, Change::kVisible, "a field mode"},
      {206, 25, 16, Change::kVisible, "the flash, run down by frame 32", 32},
      {210, 35, 18, Change::kNone, "not a tunnel command"},
      {207, 40, 24, Change::kVisible, "the spring"},
  };
  testsupport::ExpectEachCommandShows(4, steps, 2.0);
}

}  // namespace
