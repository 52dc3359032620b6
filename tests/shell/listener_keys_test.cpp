// The listener's keys in a shown run: M mutes, - and + step the volume of what the device plays.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sound/sound.h"
#include "shell/playback.h"

namespace {

int16_t Played(int16_t sample) {
  std::vector<int16_t> samples = {sample, static_cast<int16_t>(-sample)};
  platform::sound::ApplyListenerGain(samples.data(), samples.size());
  return samples[0];
}

TEST(ListenerKeys, MuteAndVolumeStepsChangeOnlyWhatIsPlayed) {
  ASSERT_FALSE(platform::sound::Muted());
  ASSERT_EQ(platform::sound::ListenerVolume(), 100);
  EXPECT_EQ(Played(20000), 20000);  // full volume leaves the samples as they are

  EXPECT_TRUE(OnPlaybackKey('m'));
  EXPECT_EQ(Played(20000), 0);
  EXPECT_TRUE(OnPlaybackKey('m'));
  EXPECT_EQ(Played(20000), 20000);

  EXPECT_TRUE(OnPlaybackKey('-'));
  EXPECT_EQ(platform::sound::ListenerVolume(), 90);
  EXPECT_EQ(Played(20000), 16199);                         // 0.9 squared, rounded down
  for (int i = 0; i < 12; ++i) OnPlaybackKey(0x40000056);  // the keypad's -: down to silence
  EXPECT_EQ(platform::sound::ListenerVolume(), 0);
  EXPECT_EQ(Played(20000), 0);

  // Louder ends a mute; + is also its key without Shift (=).
  OnPlaybackKey('m');
  EXPECT_TRUE(OnPlaybackKey('='));
  EXPECT_FALSE(platform::sound::Muted());
  EXPECT_EQ(platform::sound::ListenerVolume(), 10);
  for (int i = 0; i < 12; ++i) OnPlaybackKey('+');
  EXPECT_EQ(platform::sound::ListenerVolume(), 100);
  EXPECT_EQ(Played(-32768), -32768);
}

}  // namespace
