// The song in a second, independent player: libxmp loads it and plays it through to its loop
// point in as long as libopenmpt says it lasts, and what it plays is not silence.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <vector>

#include "content/music/song.h"

namespace {

TEST(SecondPlayer, LibxmpPlaysTheSongAsLongAsLibopenmptDoes) {
  std::vector<uint8_t> song = content::music::BuildSong();

  openmpt_module* reference = openmpt_module_create_from_memory2(
      song.data(), song.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(reference, nullptr);
  const double expected = openmpt_module_get_duration_seconds(reference);
  openmpt_module_destroy(reference);
  ASSERT_GT(expected, 60.0);

  xmp_context context = xmp_create_context();
  ASSERT_NE(context, nullptr);
  ASSERT_EQ(xmp_load_module_from_memory(context, song.data(), static_cast<long>(song.size())), 0);
  xmp_module_info info{};
  xmp_get_module_info(context, &info);
  EXPECT_STREQ(info.mod->name, "Kesdemo");
  const int rate = 22050;
  ASSERT_EQ(xmp_start_player(context, rate, 0), 0);

  // Play frame by frame until the song comes round to its restart position.
  double seconds = 0.0;
  double sumSquares = 0.0;
  size_t samples = 0;
  xmp_frame_info frame{};
  while (xmp_play_frame(context) == 0) {
    xmp_get_frame_info(context, &frame);
    if (frame.loop_count > 0) break;
    seconds += frame.frame_time / 1e6;
    const auto* pcm = static_cast<const int16_t*>(frame.buffer);
    for (int i = 0; i < frame.buffer_size / 2; ++i) sumSquares += double(pcm[i]) * pcm[i];
    samples += static_cast<size_t>(frame.buffer_size / 2);
    ASSERT_LT(seconds, expected + 60.0) << "libxmp plays on past the song's end";
  }
  xmp_end_player(context);
  xmp_release_module(context);
  xmp_free_context(context);

  std::cout << "libxmp plays " << seconds << " s, libopenmpt " << expected << " s\n";
  EXPECT_NEAR(seconds, expected, 1.0);
  ASSERT_GT(samples, 0u);
  EXPECT_GT(std::sqrt(sumSquares / static_cast<double>(samples)) / 32768.0, 0.02);
}

}  // namespace
