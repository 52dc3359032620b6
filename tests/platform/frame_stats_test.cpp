// The per-effect frame statistics: counts, rates, the median and the 99th percentile, dropped
// animation steps, and the two ways they are written.
#include "platform/frame_stats.h"

#include <gtest/gtest.h>

#include "platform/options.h"

namespace {

using platform::DeviceWork;
using platform::FrameStats;

TEST(FrameStats, SummarisesEachEffectOnItsOwn) {
  FrameStats stats;
  // Effect 2: 100 frames of 10 ms and one of 500 ms, with two steps due at once three times.
  for (int i = 0; i < 100; ++i) stats.Record(2, 0.010, i % 40 == 0 ? 2 : 1);
  stats.Record(2, 0.500, 1);
  // Effect 5: four frames, an even count, so the median lies between the middle two.
  for (const double seconds : {0.004, 0.002, 0.008, 0.006}) stats.Record(5, seconds, 0);
  const auto summary = stats.Summary();
  ASSERT_EQ(summary.size(), 2u);  // effects without frames are left out

  EXPECT_EQ(summary[0].effect, 2);
  EXPECT_EQ(summary[0].frames, 101u);
  EXPECT_NEAR(summary[0].meanFps, 101.0 / 1.5, 1e-3);
  EXPECT_NEAR(summary[0].medianMs, 10.0, 1e-4);
  EXPECT_NEAR(summary[0].p99Ms, 10.0, 1e-4);  // rank 100 of 101: the slow frame is the 1 %
  EXPECT_EQ(summary[0].droppedSteps, 3u);

  EXPECT_EQ(summary[1].effect, 5);
  EXPECT_EQ(summary[1].frames, 4u);
  EXPECT_NEAR(summary[1].medianMs, 5.0, 1e-4);
  EXPECT_NEAR(summary[1].p99Ms, 8.0, 1e-4);
  EXPECT_NEAR(summary[1].meanFps, 200.0, 1e-3);
  EXPECT_EQ(summary[1].droppedSteps, 0u);
}

TEST(FrameStats, TableAndCsvCarryTheSameRows) {
  FrameStats stats;
  stats.Record(7, 0.020, 3);
  const auto summary = stats.Summary();
  EXPECT_EQ(FrameStats::Csv(summary),
            "effect,frames,mean_fps,median_ms,p99_ms,dropped_steps\n"
            "7,1,50.000,20.0000,20.0000,2\n");
  const std::string table = FrameStats::Table(summary);
  EXPECT_EQ(table.substr(0, table.find('\n')),
            "effect   frames   mean fps  median ms     p99 ms  dropped steps");
  EXPECT_NE(table.find("     7        1       50.0      20.00      20.00              2"),
            std::string::npos)
      << table;
}

// The hardware device's counts are taken frame by frame, and a device released and made again
// in the middle of a frame loses none of its work.
TEST(FrameStats, HardwareWorkIsTakenPerFrameAcrossDevices) {
  platform::GetOptions().stats = true;
  DeviceWork first, second;
  platform::SetDeviceWorkSource(&first, [&first] { return first; });
  platform::MarkFrameStart(4, 1);
  first = {10, 4, 1000, 4000};
  platform::MarkFrameStart(4, 1);  // the first frame: 10 draws
  first = {30, 6, 3000, 8000};
  platform::EndDeviceWorkSource(&first);
  platform::SetDeviceWorkSource(&second, [&second] { return second; });
  second = {5, 0, 0, 4000};
  platform::EndDeviceWorkSource(&first);  // replaced already: changes nothing
  platform::MarkFrameStart(6, 1);         // the second frame: 20 + 5 draws
  platform::EndDeviceWorkSource(&second);
  platform::GetOptions().stats = false;

  const auto summary = platform::TheFrameStats().Summary();
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_TRUE(summary[0].hardware);
  EXPECT_EQ(summary[0].frames, 2u);
  EXPECT_DOUBLE_EQ(summary[0].drawCallsPerFrame, 17.5);
  EXPECT_DOUBLE_EQ(summary[0].stateChangesPerFrame, 3.0);
  EXPECT_DOUBLE_EQ(summary[0].bytesUploadedPerFrame, 1500.0);
  EXPECT_DOUBLE_EQ(summary[0].bytesReadPerFrame, 6000.0);
  const std::string csv = FrameStats::Csv(summary);
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "effect,frames,mean_fps,median_ms,p99_ms,dropped_steps,draw_calls_per_frame,"
            "state_changes_per_frame,bytes_uploaded_per_frame,bytes_read_per_frame");
  EXPECT_NE(csv.find(",17.5,3.0,1500,6000\n"), std::string::npos) << csv;
  EXPECT_NE(FrameStats::Table(summary).find("draws/frame"), std::string::npos);
}

// Swaps of the window's buffers: the time between them per effect, and the swaps that came more
// than half a refresh late, at the display's own rate or 60 Hz where it does not say.
TEST(FrameStats, SwapPacingCountsTheSwapsThatMissedARefresh) {
  FrameStats stats;
  for (int i = 0; i < 98; ++i) stats.RecordSwap(3, 1.0 / 60.0, 1.0 / 60.0);
  stats.RecordSwap(3, 0.030, 1.0 / 60.0);   // over 25 ms: a refresh missed
  stats.RecordSwap(3, 0.024, 1.0 / 60.0);   // under 25 ms: in time for the next refresh but one
  stats.RecordSwap(3, 0.013, 1.0 / 120.0);  // late at 120 Hz
  stats.RecordSwap(3, 0.020, 0.0);          // unknown rate: 60 Hz, so in time
  stats.Record(3, 0.016, 1);
  stats.Record(4, 0.016, 1);  // drawn, never swapped
  const auto summary = stats.Summary();
  ASSERT_EQ(summary.size(), 2u);
  EXPECT_TRUE(summary[0].paced);
  EXPECT_NEAR(summary[0].swapMedianMs, 1000.0 / 60.0, 1e-3);
  EXPECT_NEAR(summary[0].swapP99Ms, 24.0, 1e-3);  // rank 101 of 102
  EXPECT_EQ(summary[0].missedRefreshes, 2u);
  EXPECT_FALSE(summary[1].paced);

  const std::string csv = FrameStats::Csv(summary);
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "effect,frames,mean_fps,median_ms,p99_ms,dropped_steps,swap_median_ms,swap_p99_ms,"
            "missed_refreshes");
  EXPECT_NE(csv.find(",16.6667,24.0000,2\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("4,1,62.500,16.0000,16.0000,0,0.0000,0.0000,0\n"), std::string::npos) << csv;
  EXPECT_NE(FrameStats::Table(summary).find("missed refreshes"), std::string::npos);
}

}  // namespace
