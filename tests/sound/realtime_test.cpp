// Real time over SDL's dummy audio driver (the tests' environment names it): the mixer runs in
// SDL's audio thread and the sync callbacks arrive there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#include "platform/sound/sound.h"
#include "sound/sound_fixture.h"
#include "sound/test_modules.h"

namespace {

using soundtest::Recorder;

// SDL's dummy driver, and a driver that does not exist, where the music runs on silently on a
// thread of ours. Never the machine's loudspeakers from a test.
class RealTimeSound : public ::testing::TestWithParam<const char*> {};

TEST_P(RealTimeSound, CallbacksArriveOnTheAudioThreadInSongOrder) {
  setenv("SDL_AUDIODRIVER", GetParam(), 1);
  Recorder::Clear();
  platform::clock::Reset();
  platform::clock::UseRealClock();
  std::vector<soundtest::PlacedSync> everyRow;
  for (int row = 0; row < soundtest::kTestRows; ++row) {
    everyRow.push_back({0, row, 3, static_cast<uint8_t>(row)});
    everyRow.push_back({1, row, 3, static_cast<uint8_t>(100 + row)});
  }
  ASSERT_TRUE(MIDASstartup());
  ASSERT_TRUE(MIDASsetOption(MIDAS_OPTION_MIXBUFLEN, 20));
  ASSERT_TRUE(MIDASinit());
  ASSERT_TRUE(MIDASstartBackgroundPlay(0));
  MIDASmodule module = MIDASloadModule(
      soundtest::WriteTestFile("realtime_test.xm", soundtest::MakeTestXm(everyRow)).c_str());
  ASSERT_NE(module, nullptr);
  const MIDASmodulePlayHandle handle = MIDASplayModule(module, 1);
  ASSERT_TRUE(MIDASsetMusicSyncCallback(handle, Recorder::Callback));
  const auto start = std::chrono::steady_clock::now();
  while (Recorder::Take().size() < 12 &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
    MIDASsetMusicVolume(handle, 40);  // the main thread keeps calling in while the mixer runs
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  MIDASstopModule(handle);
  MIDASfreeModule(module);
  MIDASstopBackgroundPlay();
  MIDASclose();
  const auto fired = Recorder::Take();
  ASSERT_GE(fired.size(), 12u);
  for (size_t i = 0; i < fired.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(fired[i].thread, std::this_thread::get_id());
    EXPECT_EQ(fired[i].thread, fired[0].thread);
    EXPECT_EQ(fired[i].command, fired[i].order == 1 ? 100 + fired[i].row : fired[i].row);
    if (i > 0) {
      EXPECT_EQ(fired[i].row, (fired[i - 1].row + 1) % soundtest::kTestRows);
    }
  }
  EXPECT_EQ(fired[0].row, 0u);
  // Rows come 120 ms apart in real time: never sooner than that, less the device buffer the mixer
  // runs ahead by (rows mixed all at once would come together). A busy machine may ask for the
  // buffers late, and the dummy driver does not catch up, so later is allowed, up to half as long
  // again: a different pace of the song, not a slow machine.
  const double span = fired.back().clockMs - fired.front().clockMs;
  const double rowsTime = static_cast<double>(fired.size() - 1) * soundtest::kTestRowMs;
  EXPECT_GE(span, rowsTime - 80.0);
  EXPECT_LE(span, rowsTime * 1.5);
  EXPECT_EQ(Recorder::Take().size(), fired.size());  // nothing after close
  platform::clock::Reset();
}

// The buffer length reported is the one the output granted (frames of the device buffer at its
// rate), not the one asked for: it is the real delay between mixing a row and hearing it.
TEST_P(RealTimeSound, BufferLengthIsTheOneTheOutputGranted) {
  setenv("SDL_AUDIODRIVER", GetParam(), 1);
  platform::clock::Reset();
  platform::clock::UseRealClock();
  ASSERT_TRUE(MIDASstartup());
  ASSERT_TRUE(MIDASsetOption(MIDAS_OPTION_MIXRATE, 44099));
  // Asked, granted: the device buffer is a power of two of frames near the length asked.
  const std::pair<DWORD, DWORD> cases[] = {{60, 46}, {20, 23}, {100, 93}};
  for (const auto& [asked, granted] : cases) {
    SCOPED_TRACE(asked);
    ASSERT_TRUE(MIDASsetOption(MIDAS_OPTION_MIXBUFLEN, asked));
    EXPECT_EQ(platform::sound::RequestedBufferMs(), asked);
    EXPECT_EQ(MIDASgetOption(MIDAS_OPTION_MIXBUFLEN), granted);  // asking opens the output
    ASSERT_TRUE(MIDASinit());
    ASSERT_TRUE(MIDASstartBackgroundPlay(0));
    EXPECT_EQ(MIDASgetOption(MIDAS_OPTION_MIXBUFLEN), granted);
    MIDASclose();
  }
  // A setting changed after the question is taken when the output starts.
  ASSERT_TRUE(MIDASsetOption(MIDAS_OPTION_MIXBUFLEN, 60));
  EXPECT_EQ(MIDASgetOption(MIDAS_OPTION_MIXBUFLEN), 46u);
  ASSERT_TRUE(MIDASsetOption(MIDAS_OPTION_MIXBUFLEN, 100));
  ASSERT_TRUE(MIDASinit());
  EXPECT_EQ(MIDASgetOption(MIDAS_OPTION_MIXBUFLEN), 93u);
  MIDASclose();
  MIDASsetOption(MIDAS_OPTION_MIXBUFLEN, 60);
  MIDASsetOption(MIDAS_OPTION_MIXRATE, 44100);
  platform::clock::Reset();
}

INSTANTIATE_TEST_SUITE_P(Drivers, RealTimeSound, ::testing::Values("dummy", "no-such-driver"),
                         [](const auto& info) {
                           return std::string(info.param) == "dummy" ? "Dummy" : "NoDriver";
                         });

}  // namespace
