#include "content/music/song.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/sound/sync_reader.h"

namespace {

using content::music::BuildSong;
using platform::sound::SyncCommand;

class Song : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bytes_ = new std::vector<uint8_t>(BuildSong()); }
  static void TearDownTestSuite() { delete bytes_; }
  static const std::vector<uint8_t>& Bytes() { return *bytes_; }
  static inline std::vector<uint8_t>* bytes_ = nullptr;
};

TEST_F(Song, IsTheSameEveryTime) { EXPECT_TRUE(BuildSong() == Bytes()); }

TEST_F(Song, PlaysForAtLeastThirtySecondsAndSoundsClean) {
  openmpt_module* mod =
      openmpt_module_create_from_memory2(Bytes().data(), Bytes().size(), nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(mod, nullptr);
  const double seconds = openmpt_module_get_duration_seconds(mod);
  EXPECT_GE(seconds, 30.0);
  EXPECT_LE(seconds, 300.0);
  // Render it all at a low rate: loud enough to hear, hardly ever at full scale.
  const int rate = 22050;
  std::vector<int16_t> block(4096 * 2);
  size_t frames = 0, clipped = 0;
  double sumSquares = 0.0;
  size_t got;
  while ((got = openmpt_module_read_interleaved_stereo(mod, rate, 4096, block.data())) > 0) {
    for (size_t i = 0; i < got * 2; ++i) {
      sumSquares += static_cast<double>(block[i]) * block[i];
      clipped += std::abs(block[i]) >= 32767;
    }
    frames += got;
  }
  openmpt_module_destroy(mod);
  EXPECT_NEAR(static_cast<double>(frames) / rate, seconds, 0.5);
  const double rms = std::sqrt(sumSquares / static_cast<double>(frames * 2)) / 32768.0;
  EXPECT_GT(rms, 0.05);
  EXPECT_LT(static_cast<double>(clipped) / static_cast<double>(frames * 2), 1e-4);
}

TEST_F(Song, SyncCommandsTellTheStoryOfTheFirstSlice) {
  std::string error;
  const std::vector<SyncCommand> list = platform::sound::ListSyncCommands(Bytes(), &error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_GE(list.size(), 4u);
  // The song starts (and, since it loops to its first order, starts again) on effect 0, fading in.
  EXPECT_EQ(list[0].order, 0u);
  EXPECT_EQ(list[0].row, 0u);
  EXPECT_EQ(list[0].command, 0u);
  EXPECT_EQ(list[1].order, 0u);
  EXPECT_EQ(list[1].row, 0u);
  EXPECT_EQ(list[1].command, 32u);
  std::vector<uint8_t> head(Bytes().begin(), Bytes().begin() + 80);
  EXPECT_EQ(head[66] | (head[67] << 8), 0);  // restart position: the first order

  std::set<uint32_t> flashOrders;
  const SyncCommand* fadeOut = nullptr;
  for (const SyncCommand& c : list) {
    if (c.command == 39) {
      EXPECT_EQ(c.row % 8, 0u) << "flashes fall on downbeats";
      flashOrders.insert(c.order);
    }
    if (c.command == 33) fadeOut = &c;
  }
  EXPECT_GE(flashOrders.size(), 3u);
  ASSERT_NE(fadeOut, nullptr);
  const uint32_t lastOrder = list.back().order;
  EXPECT_EQ(fadeOut->order, lastOrder);
  EXPECT_EQ(fadeOut, &list.back());  // nothing after the fade-out before the loop
  // The fade (about 20 steps of 38 ms) has time to finish before the song comes round again.
  openmpt_module* mod =
      openmpt_module_create_from_memory2(Bytes().data(), Bytes().size(), nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(mod, nullptr);
  const double endMs = openmpt_module_get_duration_seconds(mod) * 1000.0;
  openmpt_module_destroy(mod);
  EXPECT_GT(endMs - fadeOut->timeMs, 20 * 38.0);
  EXPECT_LT(endMs - fadeOut->timeMs, 4000.0);
  EXPECT_TRUE(std::is_sorted(
      list.begin(), list.end(),
      [](const SyncCommand& a, const SyncCommand& b) { return a.timeMs < b.timeMs; }));
}

}  // namespace
