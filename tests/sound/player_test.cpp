#include <gtest/gtest.h>

#include <cstdio>

#include "platform/sound/module_player.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_library.h"
#include "sound/sound_fixture.h"
#include "sound/test_modules.h"

namespace {

using platform::sound::Module;
using platform::sound::ModulePlayer;
using soundtest::Fired;
using soundtest::kTestRowMs;
using soundtest::kTestRows;
using soundtest::MakeTestXm;
using soundtest::Recorder;
using soundtest::VirtualSound;

const std::vector<soundtest::PlacedSync> kPlaced = {
    {0, 0, 3, 0}, {0, 0, 2, 32}, {0, 15, 0, 39}, {1, 8, 1, 200}};
constexpr double kBlockMs = 1000.0 * platform::sound::kSyncBlockFrames / 44100.0;

std::vector<int16_t> Render(const std::vector<uint8_t>& bytes, size_t frames, int volume) {
  auto module = Module::FromBytes(bytes, "test");
  EXPECT_NE(module, nullptr);
  if (!module) return {};
  ModulePlayer player(module.get(), 44100, false);
  std::vector<int16_t> out(frames * 2, 0);
  player.Render(out.data(), frames, volume, nullptr);
  return out;
}

class VirtualPlayback : public VirtualSound {
 protected:
  MIDASmodulePlayHandle Play(bool loop) {
    module_ =
        MIDASloadModule(soundtest::WriteTestFile("player_test.xm", MakeTestXm(kPlaced)).c_str());
    EXPECT_NE(module_, nullptr);
    const MIDASmodulePlayHandle handle = MIDASplayModule(module_, loop);
    EXPECT_NE(handle, 0u);
    EXPECT_TRUE(MIDASsetMusicSyncCallback(handle, Recorder::Callback));
    return handle;
  }
  MIDASmodule module_ = nullptr;
};

TEST_F(VirtualPlayback, SyncCommandsFireInOrderAtTheMomentTheirRowIsMixed) {
  Play(true);
  const double songMs = 3 * kTestRows * kTestRowMs;
  RunUntil(songMs + 200);
  const std::vector<Fired> fired = Recorder::Take();
  struct Expected {
    DWORD command, order, row;
    int pass;
  };
  // The song loops, so its first row comes round again.
  const Expected expected[] = {{32, 0, 0, 0},  {0, 0, 0, 0},  {39, 0, 15, 0},
                               {200, 1, 8, 0}, {32, 2, 0, 0}, {0, 2, 0, 0},
                               {39, 2, 15, 0}, {32, 0, 0, 1}, {0, 0, 0, 1}};
  ASSERT_EQ(fired.size(), std::size(expected));
  for (size_t i = 0; i < fired.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fired[i].command, expected[i].command);
    EXPECT_EQ(fired[i].order, expected[i].order);
    EXPECT_EQ(fired[i].row, expected[i].row);
    // The clock reads the moment the row was mixed (the music started at 0 and is heard one
    // buffer later), to within one block.
    const double rowMs =
        expected[i].pass * songMs + (expected[i].order * kTestRows + expected[i].row) * kTestRowMs;
    EXPECT_LE(fired[i].clockMs, rowMs + 0.05);
    EXPECT_GE(fired[i].clockMs, rowMs - kBlockMs - 0.05);
  }
}

// The module is mixed from the moment it plays; a callback set a little later still gets the
// commands of the rows already mixed, first, in order, and then the rest.
TEST_F(VirtualPlayback, CommandsMixedBeforeTheCallbackIsSetComeFirstWhenItIs) {
  module_ =
      MIDASloadModule(soundtest::WriteTestFile("player_test.xm", MakeTestXm(kPlaced)).c_str());
  ASSERT_NE(module_, nullptr);
  const MIDASmodulePlayHandle handle = MIDASplayModule(module_, false);
  ASSERT_NE(handle, 0u);
  RunUntil(500);
  EXPECT_TRUE(Recorder::Take().empty());
  ASSERT_TRUE(MIDASsetMusicSyncCallback(handle, Recorder::Callback));
  RunUntil(kTestRows * kTestRowMs + 1000);
  const std::vector<Fired> fired = Recorder::Take();
  const DWORD expected[][3] = {{32, 0, 0}, {0, 0, 0}, {39, 0, 15}, {200, 1, 8}};
  ASSERT_EQ(fired.size(), std::size(expected));
  for (size_t i = 0; i < fired.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fired[i].command, expected[i][0]);
    EXPECT_EQ(fired[i].order, expected[i][1]);
    EXPECT_EQ(fired[i].row, expected[i][2]);
  }
  // Taken away before anything was mixed, the callback leaves nothing held for a later one: the
  // first row's commands of the song played again are not handed on, the rows after are.
  ASSERT_TRUE(MIDASstopModule(handle));
  const MIDASmodulePlayHandle again = MIDASplayModule(module_, false);
  ASSERT_TRUE(MIDASsetMusicSyncCallback(again, nullptr));
  const double startedMs = platform::clock::NowMsExact();
  RunUntil(startedMs + 500);
  ASSERT_TRUE(MIDASsetMusicSyncCallback(again, Recorder::Callback));
  RunUntil(startedMs + kTestRows * kTestRowMs);
  const std::vector<Fired> all = Recorder::Take();  // everything since the test began
  ASSERT_EQ(all.size(), fired.size() + 1);
  EXPECT_EQ(all.back().command, 39u);
}

TEST_F(VirtualPlayback, StopAndCloseEndTheCallbacks) {
  const MIDASmodulePlayHandle handle = Play(true);
  RunUntil(500);
  const size_t before = Recorder::Take().size();
  EXPECT_EQ(before, 2u);
  EXPECT_TRUE(MIDASstopModule(handle));
  EXPECT_FALSE(MIDASstopModule(handle));  // already stopped
  EXPECT_FALSE(MIDASsetMusicVolume(handle, 10));
  RunUntil(8000);
  EXPECT_EQ(Recorder::Take().size(), before);
  EXPECT_TRUE(MIDASfreeModule(module_));
  EXPECT_FALSE(MIDASfreeModule(module_));
  EXPECT_TRUE(MIDASstopBackgroundPlay());
  EXPECT_TRUE(MIDASclose());
  RunUntil(9000);
  EXPECT_EQ(Recorder::Take().size(), before);
}

TEST_F(VirtualPlayback, SinkHearsTheMixOneBufferLaterAndVolumeZeroSilences) {
  std::vector<int16_t> heard;
  platform::sound::SetSampleSink([&](const int16_t* samples, size_t frames) {
    heard.insert(heard.end(), samples, samples + frames * 2);
  });
  const MIDASmodulePlayHandle handle = Play(false);
  RunUntil(1000);
  // Every frame up to the clock is delivered, none beyond it.
  EXPECT_EQ(heard.size() / 2, static_cast<size_t>(1000.0 * kRate / 1000.0));
  const size_t musicStarts = kBufferMs * kRate / 1000;
  for (size_t i = 0; i < musicStarts * 2; ++i) ASSERT_EQ(heard[i], 0) << i;
  bool music = false;
  for (size_t i = musicStarts * 2; i < heard.size(); ++i) music = music || heard[i] != 0;
  EXPECT_TRUE(music);

  EXPECT_TRUE(MIDASsetMusicVolume(handle, 0));
  const size_t mutedFrom = heard.size() / 2 + musicStarts;  // what was mixed before still plays
  RunUntil(1600);
  bool musicBefore = false;
  for (size_t i = heard.size() - 2 * (1600 - 1000) * kRate / 1000; i < mutedFrom * 2; ++i) {
    musicBefore = musicBefore || heard[i] != 0;
  }
  EXPECT_TRUE(musicBefore);
  for (size_t i = mutedFrom * 2; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << i;
  platform::sound::SetSampleSink(nullptr);
}

TEST(ModulePlayer, SyncCommandsLeaveTheSoundBitIdentical) {
  const size_t frames = 44100 * 3;
  const auto with = Render(MakeTestXm(kPlaced, true), frames, 64);
  const auto without = Render(MakeTestXm(kPlaced, false), frames, 64);
  ASSERT_EQ(with.size(), without.size());
  EXPECT_TRUE(with == without);
  bool nonSilent = false;
  for (int16_t v : with) nonSilent = nonSilent || v != 0;
  EXPECT_TRUE(nonSilent);
  EXPECT_TRUE(Render(MakeTestXm(kPlaced), frames, 64) == with);  // dither off: repeatable
}

TEST(ModulePlayer, VolumeScalesBySixtyFourths) {
  const size_t frames = 44100;
  const auto full = Render(MakeTestXm(kPlaced), frames, 64);
  const auto half = Render(MakeTestXm(kPlaced), frames, 32);
  const auto silent = Render(MakeTestXm(kPlaced), frames, 0);
  for (size_t i = 0; i < full.size(); ++i) {
    ASSERT_EQ(half[i], full[i] * 32 / 64) << i;
    ASSERT_EQ(silent[i], 0) << i;
  }
}

// What is heard lags the mixing by the output's buffer: the row of that many frames ago, across
// the end of an order, and nothing before the song's first frame.
TEST(ModulePlayer, RowBeforeIsTheRowThatManyFramesAgo) {
  auto module = Module::FromBytes(MakeTestXm(kPlaced), "test");
  ASSERT_NE(module, nullptr);
  ModulePlayer player(module.get(), 44100, true);
  const double rowFrames = kTestRowMs * 44.1;
  auto frames = [&](double rows) { return static_cast<size_t>(rows * rowFrames); };
  const size_t rendered = frames(kTestRows + 2.5);  // into row 2 of order 1
  std::vector<int16_t> out(rendered * 2);
  ASSERT_EQ(player.Render(out.data(), rendered, 64, nullptr), rendered);
  struct Case {
    size_t back;
    int32_t order, row;
  };
  const Case cases[] = {{0, 1, 2},
                        {frames(1), 1, 1},
                        {frames(3), 0, kTestRows - 1},
                        {frames(kTestRows + 2), 0, 0},
                        {rendered, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.back);
    int32_t order = -1, row = -1;
    ASSERT_TRUE(player.RowBefore(c.back, &order, &row));
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(row, c.row);
  }
  int32_t order = -1, row = -1;
  EXPECT_FALSE(player.RowBefore(rendered + 1, &order, &row));
}

TEST(ModulePlayer, NonLoopingSongEnds) {
  auto module = Module::FromBytes(MakeTestXm(kPlaced), "test");
  ASSERT_NE(module, nullptr);
  ModulePlayer player(module.get(), 8000, false);
  std::vector<int16_t> out(8000 * 2 * 10);
  const size_t got = player.Render(out.data(), 8000 * 10, 64, nullptr);
  EXPECT_TRUE(player.Ended());
  // libopenmpt lets the last row ring out a little past the song's length.
  const double songFrames = 3 * kTestRows * kTestRowMs * 8;
  EXPECT_GE(static_cast<double>(got), songFrames);
  EXPECT_LE(static_cast<double>(got), songFrames + 8000 * 0.2);
}

TEST(SoundLibrary, LoadModuleRejectsWhatIsNotAModule) {
  EXPECT_EQ(MIDASloadModule(nullptr), nullptr);
  EXPECT_EQ(MIDASloadModule("no_such_module.xm"), nullptr);
  EXPECT_EQ(MIDASloadModule(soundtest::WriteTestFile("empty.xm", {}).c_str()), nullptr);
  std::vector<uint8_t> garbage(5000);
  uint32_t x = 99;
  for (auto& b : garbage) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
  EXPECT_EQ(MIDASloadModule(soundtest::WriteTestFile("garbage.xm", garbage).c_str()), nullptr);
  EXPECT_EQ(MIDASplayModule(nullptr, 1), 0u);
}

TEST(SoundLibrary, OptionsKeepWhatIsSet) {
  // In virtual time the output is ours and grants the buffer asked for.
  platform::clock::UseVirtualClock(60);
  EXPECT_EQ(MIDASgetOption(MIDAS_OPTION_MIXBUFLEN), 60u);  // the default buffer length
  EXPECT_TRUE(MIDASsetOption(MIDAS_OPTION_MIXRATE, 44099));
  EXPECT_TRUE(MIDASsetOption(MIDAS_OPTION_OUTPUTMODE, MIDAS_MODE_16BIT_STEREO));
  EXPECT_TRUE(MIDASsetOption(MIDAS_OPTION_FILTERMODE, 1));
  EXPECT_TRUE(MIDASsetOption(MIDAS_OPTION_MIXBUFLEN, 100));
  EXPECT_EQ(MIDASgetOption(MIDAS_OPTION_MIXRATE), 44099u);
  EXPECT_EQ(MIDASgetOption(MIDAS_OPTION_OUTPUTMODE), MIDAS_MODE_16BIT_STEREO);
  EXPECT_EQ(MIDASgetOption(MIDAS_OPTION_FILTERMODE), 1u);
  EXPECT_EQ(MIDASgetOption(MIDAS_OPTION_MIXBUFLEN), 100u);
  EXPECT_FALSE(MIDASsetOption(MIDAS_OPTION_MIXRATE, 0));
  EXPECT_FALSE(MIDASsetOption(MIDAS_OPTION_MIXBUFLEN, 0));
  EXPECT_FALSE(MIDASsetOption(77, 1));
  EXPECT_EQ(MIDASgetOption(MIDAS_OPTION_MIXBUFLEN), 100u);
  MIDASsetOption(MIDAS_OPTION_MIXBUFLEN, 60);
  MIDASsetOption(MIDAS_OPTION_MIXRATE, 44100);
  platform::clock::Reset();
}

// Each library keeps its own settings and modules: one installed after another starts from the
// defaults, and the first has what it had when it is installed again.
TEST(SoundLibrary, AnInstalledLibraryHasStateOfItsOwn) {
  platform::clock::UseVirtualClock(60);
  platform::sound::SoundLibrary first;
  platform::sound::InstallSoundLibrary(&first);
  ASSERT_TRUE(MIDASsetOption(MIDAS_OPTION_MIXBUFLEN, 100));
  ASSERT_TRUE(MIDASstartup());
  ASSERT_TRUE(MIDASinit());
  MIDASmodule module = MIDASloadModule(
      soundtest::WriteTestFile("state.xm", soundtest::MakeTestXm({}, false)).c_str());
  ASSERT_NE(module, nullptr);
  {
    platform::sound::SoundLibrary second;
    platform::sound::InstallSoundLibrary(&second);
    EXPECT_EQ(MIDASgetOption(MIDAS_OPTION_MIXBUFLEN), 60u);
    EXPECT_EQ(platform::sound::OutputRate(), 0);  // not brought up
    ASSERT_TRUE(MIDASstartup());
    ASSERT_TRUE(MIDASinit());
    EXPECT_EQ(MIDASplayModule(module, TRUE), 0u) << "the first library's module is not its own";
    MIDASclose();
  }
  platform::sound::InstallSoundLibrary(&first);
  EXPECT_EQ(MIDASgetOption(MIDAS_OPTION_MIXBUFLEN), 100u);
  EXPECT_EQ(platform::sound::OutputRate(), 44100);
  MIDASfreeModule(module);
  MIDASclose();
  platform::sound::InstallSoundLibrary(nullptr);
  platform::clock::Reset();
}

}  // namespace
