/*
 * Builds the song once, lists its sync commands with their times, and checks both against the
 * story the demo has to tell. The fixture holds the bytes and the list for the whole suite; a test
 * that needs sound or pattern cells opens a module of its own through libopenmpt. Several tests
 * walk the list in time order and carry along the effect last switched to, because which commands
 * are allowed depends on the effect that receives them. Commands below 10 switch effects, 32 to 63
 * are handled as ramps, and 64 upwards go to the current effect.
 */
#include "content/music/song.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>

#include "content/event_script_example.h"
#include "content/scene/scene_set.h"
#include "platform/sound/sync_reader.h"

namespace {

using content::music::BuildSong;
using platform::sound::SyncCommand;

// The story: black, then the effects in this order, the fountain last.
const std::vector<uint32_t> kStory = {0, 1, 5, 2, 6, 4, 8, 7, 9, 3};
// Compared with the whole command, not its low byte, so a word command with higher bits set would
// not be counted.
constexpr uint32_t kNextWord = 153;
// The scene's camera path, at 27.3 keys a second.
constexpr double kScenePathMs = content::scene::kSceneKeys / 27.3 * 1000.0;

// The command value is itself the number of the effect switched to, so callers store it straight
// into their current effect.
bool IsSwitch(uint32_t c) { return c < 10; }

// Whether the effect takes this command (its low byte) as one of its own.
bool Takes(uint32_t effect, uint32_t command) {
  // Bits above the low byte are dropped: 457 is 256 + 201 and is judged as 201.
  const uint32_t b = command & 0xFF;
  switch (effect) {
    case 2:
      return b >= 140 && b <= 147;
    case 3:
      return b >= 150 && b <= 154;
    case 4:
    case 6:
    case 8:
      return b >= 200 && b <= 210;
    case 5:
      return b >= 128 && b <= 132;
    case 7:
      return b == 201;
    // Effects 0, 1 and 9 land here, so a command of 64 or more sent while one of them runs fails
    // the tests.
    default:
      return false;
  }
}

// Shared state is static and built once per suite; tests reach it through const references, so
// none can change what the next one sees.
class Song : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bytes_ = new std::vector<uint8_t>(BuildSong());
    std::string error;
    // The list is stored before the assertion, so teardown has a valid pointer to delete even when
    // the song is rejected.
    list_ = new std::vector<SyncCommand>(platform::sound::ListSyncCommands(*bytes_, &error));
    ASSERT_TRUE(error.empty()) << error;
  }
  static void TearDownTestSuite() {
    delete bytes_;
    delete list_;
  }
  static const std::vector<uint8_t>& Bytes() { return *bytes_; }
  static const std::vector<SyncCommand>& List() { return *list_; }
  // Each call gives a new module positioned at the start, or null on failure. The caller must
  // destroy it.
  static openmpt_module* Open() {
    return openmpt_module_create_from_memory2(Bytes().data(), Bytes().size(), nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  static inline std::vector<uint8_t>* bytes_ = nullptr;
  static inline std::vector<SyncCommand>* list_ = nullptr;
};

// Compares a second build byte for byte with the suite's, so anything that varies between two
// calls in one process shows up here.
TEST_F(Song, IsTheSameEveryTime) { EXPECT_TRUE(BuildSong() == Bytes()); }

TEST_F(Song, PlaysTheLengthOfTheStoryAndSoundsClean) {
  openmpt_module* mod = Open();
  ASSERT_NE(mod, nullptr);
  const double seconds = openmpt_module_get_duration_seconds(mod);
  EXPECT_GE(seconds, 240.0);
  EXPECT_LE(seconds, 300.0);
  // Render it all at a low rate: loud enough to hear, hardly ever at full scale.
  const int rate = 22050;
  std::vector<int16_t> block(4096 * 2);
  size_t frames = 0, clipped = 0;
  double sumSquares = 0.0;
  size_t got;
  // A read returns zero frames at the song's end. The module is left at its default of no repeats,
  // so the loop finishes after one pass.
  while ((got = openmpt_module_read_interleaved_stereo(mod, rate, 4096, block.data())) > 0) {
    for (size_t i = 0; i < got * 2; ++i) {
      sumSquares += static_cast<double>(block[i]) * block[i];
      // The comparison adds 0 or 1. Both extremes count, since the sample is widened to int before
      // abs and -32768 becomes 32768.
      clipped += std::abs(block[i]) >= 32767;
    }
    frames += got;
  }
  openmpt_module_destroy(mod);
  // The frames really rendered must agree with the length reported up front, to half a second.
  EXPECT_NEAR(static_cast<double>(frames) / rate, seconds, 0.5);
  const double rms = std::sqrt(sumSquares / static_cast<double>(frames * 2)) / 32768.0;
  EXPECT_GT(rms, 0.05);
  // Fewer than one sample in ten thousand may sit at full scale; frames * 2 counts both stereo
  // sides.
  EXPECT_LT(static_cast<double>(clipped) / static_cast<double>(frames * 2), 1e-4);
}

TEST_F(Song, SectionsVaryRatherThanRepeatOneLoop) {
  openmpt_module* mod = Open();
  ASSERT_NE(mod, nullptr);
  const int patterns = openmpt_module_get_num_patterns(mod);
  const int channels = openmpt_module_get_num_channels(mod);
  std::vector<std::string> music;
  for (int p = 0; p < patterns; ++p) {
    std::string cells;  // notes, instruments and volumes; the sync channels hold none
    for (int r = 0; r < openmpt_module_get_pattern_num_rows(mod, p); ++r) {
      for (int c = 0; c < channels; ++c) {
        for (int what : {OPENMPT_MODULE_COMMAND_NOTE, OPENMPT_MODULE_COMMAND_INSTRUMENT,
                         OPENMPT_MODULE_COMMAND_VOLUME}) {
          // One byte per value in a fixed order of row, channel and kind, so equal strings mean
          // equal music. Effect columns are left out, as a different effect alone should not count
          // as variety.
          cells +=
              static_cast<char>(openmpt_module_get_pattern_row_channel_command(mod, p, r, c, what));
        }
      }
    }
    music.push_back(cells);
  }
  openmpt_module_destroy(mod);
  ASSERT_GE(patterns, 30);
  // Some reuse is allowed: with 30 patterns, up to six may duplicate another, but the loop below
  // forbids it between neighbours by pattern number.
  EXPECT_GE(std::set<std::string>(music.begin(), music.end()).size(), 24u);
  for (size_t p = 1; p < music.size(); ++p) {
    EXPECT_NE(music[p], music[p - 1]) << "section " << p << " repeats the one before";
  }
}

TEST_F(Song, SwitchesTellTheStoryOnceEachOnBarStarts) {
  const std::vector<SyncCommand>& list = List();
  ASSERT_GE(list.size(), 2u);
  EXPECT_EQ(list[0].order, 0u);
  EXPECT_EQ(list[0].row, 0u);
  EXPECT_EQ(list[0].command, 0u);
  EXPECT_EQ(list[1].order, 0u);
  EXPECT_EQ(list[1].row, 0u);
  EXPECT_EQ(list[1].command, 32u);  // fade in from black
  // Offset 66 of an XM header is the restart position, stored low byte first.
  std::vector<uint8_t> head(Bytes().begin(), Bytes().begin() + 80);
  EXPECT_EQ(head[66] | (head[67] << 8), 0);  // the next pass starts the story again

  std::vector<uint32_t> switches;
  for (size_t i = 0; i < list.size(); ++i) {
    const SyncCommand& c = list[i];
    EXPECT_EQ(c.row % 2, 0u) << "order " << c.order << " row " << c.row << " is off the beat";
    if (c.command >= 32 && c.command < 64) {
      EXPECT_EQ(c.row % 4, 0u) << "ramp off the beat";
    }
    // Beat checks above apply to every command; from here on only switches are looked at.
    if (!IsSwitch(c.command)) continue;
    switches.push_back(c.command);
    EXPECT_EQ(c.row % 16, 0u) << "switch to " << c.command << " off a bar start";
    if (c.command == 0) continue;
    // The new effect comes in through a fade, a flash or the end of a zoom or stretch.
    bool eased = false;
    // The whole list is searched rather than the neighbours, because on one row channel order
    // decides whether the ramp is listed before or after the switch.
    for (const SyncCommand& same : list) {
      const uint32_t k = same.command;
      eased |= same.order == c.order && same.row == c.row &&
               (k == 32 || k == 34 || k == 36 || k == 39 || k == 41 || k == 57 || k == 59);
    }
    EXPECT_TRUE(eased) << "switch to " << c.command << " is a hard cut";
  }
  // Comparing whole sequences catches a missing, repeated, extra or misplaced switch at once.
  EXPECT_EQ(switches, kStory);
  // Commands on the same row share a time, and the strict comparison lets such ties pass.
  EXPECT_TRUE(std::is_sorted(
      list.begin(), list.end(),
      [](const SyncCommand& a, const SyncCommand& b) { return a.timeMs < b.timeMs; }));
}

TEST_F(Song, EachEffectShowsLongEnoughAndGetsOnlyItsOwnCommands) {
  const std::vector<SyncCommand>& list = List();
  uint32_t current = 0;
  double since = 0.0;
  std::set<uint32_t> commanded;
  std::vector<std::pair<uint32_t, double>> spans;  // effect, ms shown
  for (const SyncCommand& c : list) {
    if (IsSwitch(c.command)) {
      // A switch closes the span of the effect before it. The opening switch to 0 therefore
      // records an empty span for effect 0 at time 0.
      spans.push_back({current, c.timeMs - since});
      current = c.command;
      since = c.timeMs;
    } else if (current == 7 && c.command >= 38 && c.command <= 43) {
      ADD_FAILURE() << "the tracer never clears its bars: a flash would stay in them";
    } else if (c.command >= 64) {
      // Commands from 10 to 63 reach no branch here, apart from the flashes and fades refused
      // under effect 7 above.
      EXPECT_TRUE(Takes(current, c.command)) << "command " << c.command << " at order " << c.order
                                             << " row " << c.row << " reaches effect " << current;
      commanded.insert(current);
    }
  }
  spans.push_back({current, list.back().timeMs - since});  // the fountain, to its last word
  // Ten switches give ten spans, the first of them empty, and the push after the loop adds the
  // last effect: eleven in all.
  ASSERT_EQ(spans.size(), kStory.size() + 1);
  for (const auto& [effect, ms] : spans) {
    if (effect == 0) {
      EXPECT_LE(ms, 8000.0) << "the intro is short";
    } else if (effect == 9) {
      EXPECT_GE(ms, kScenePathMs) << "the scene shows its whole camera path";
      EXPECT_LE(ms, kScenePathMs + 2000.0) << "the scene would start again";
    } else {
      EXPECT_GE(ms, 18000.0) << "effect " << effect;
      EXPECT_LE(ms, 35000.0) << "effect " << effect;
    }
  }
  // Exact equality works both ways: effects 2 to 8 each get at least one command, and 0, 1 and 9
  // get none.
  EXPECT_EQ(commanded, (std::set<uint32_t>{2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(Song, TheStoryUsesEveryCommandOfEveryEffectAndEveryRamp) {
  // Each effect's own commands, as its table lists them.
  const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> tables = {
      {2, {140, 141, 142, 143, 144, 145, 146, 147}},           {3, {150, 151, 152, 153, 154}},
      {4, {201, 202, 203, 204, 205, 206, 207, 208, 209}},      {5, {128, 129, 130, 131, 132}},
      {6, {201, 202, 203, 204, 205, 206, 207, 208, 209, 210}}, {7, {201}},
      {8, {200, 201, 202, 203, 204, 205, 206, 207}},
  };
  // Keyed by effect as well as command because numbers are shared: 201 sent to effect 4 says
  // nothing about effects 6, 7 or 8.
  std::set<std::pair<uint32_t, uint32_t>> sent;  // effect, command
  std::set<uint32_t> ramps;
  uint32_t current = 0;
  for (const SyncCommand& c : List()) {
    if (IsSwitch(c.command)) current = c.command;
    if (c.command >= 32 && c.command < 64) ramps.insert(c.command);
    // Stored by low byte, as Takes judges it. Takes keeps its own ranges, so a new command has to
    // be added both there and in the table above.
    if (c.command >= 64) sent.insert({current, c.command & 0xFF});
  }
  for (const auto& [effect, commands] : tables) {
    for (uint32_t command : commands) {
      EXPECT_TRUE(sent.count({effect, command}))
          << "effect " << effect << " never gets " << command;
    }
  }
  // Every fade, flash, zoom and stretch; the music's fade-out (55) belongs to Esc.
  for (uint32_t ramp : {32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 56, 57, 58, 59}) {
    EXPECT_TRUE(ramps.count(ramp)) << "ramp command " << ramp << " is never used";
  }
}

TEST_F(Song, TheExampleScriptPlaysOnTheDrumsOfEffectsThatTakeItsCommands) {
  // The script's clock is 38 ms ticks from the start of the music; a row lasts 120 ms.
  std::istringstream script(content::BuildEventScript());
  size_t count = 0;
  // The script opens with its record count. Records are then read as whitespace-separated tokens,
  // so a record must not contain a space.
  script >> count;
  ASSERT_GE(count, 10u);
  openmpt_module* mod = Open();
  ASSERT_NE(mod, nullptr);
  long lastTick = 0;
  for (size_t n = 0; n < count; ++n) {
    std::string line;
    script >> line;
    long tick = 0;
    unsigned command = 0;
    // Only the first two fields matter here; whatever follows the second comma is ignored.
    ASSERT_EQ(std::sscanf(line.c_str(), "%ld,%u,", &tick, &command), 2) << line;
    EXPECT_GE(tick, lastTick) << "records out of order: " << line;
    lastTick = tick;
    const double ms = tick * 38.0;
    const long row = std::lround(ms / 120.0);
    // Ticks are 38 ms apart, so some tick lies within 19 ms of any row. Tick 101 is 3838 ms, which
    // rounds to row 32 at 3840 ms, 2 ms off.
    EXPECT_LT(std::fabs(row * 120.0 - ms), 20.0) << line << " falls between rows";
    // Patterns are taken as 64 rows long: row 100 is order 1, row 36. Any other length would break
    // this mapping.
    const int order = static_cast<int>(row / 64), inPattern = static_cast<int>(row % 64);
    const int pattern = openmpt_module_get_order_pattern(mod, order);
    bool drum = false;
    for (int channel : {0, 1}) {  // kick, snare
      drum |= openmpt_module_get_pattern_row_channel_command(mod, pattern, inPattern, channel,
                                                             OPENMPT_MODULE_COMMAND_NOTE) != 0;
    }
    EXPECT_TRUE(drum) << line << " is not on a kick or a snare";
    uint32_t current = 0;
    // The list is in time order, so the last switch at or before the record's time wins.
    for (const SyncCommand& c : List()) {
      if (c.timeMs <= ms && IsSwitch(c.command)) current = c.command;
    }
    if (command >= 64) {
      EXPECT_TRUE(Takes(current, command)) << line << " reaches effect " << current;
    } else {
      EXPECT_NE(current, 7u) << line << ": the tracer would keep a flash in its bars";
    }
  }
  openmpt_module_destroy(mod);
}

// For each command that starts a hold, finds the first later command that releases it and measures
// the time between.
TEST_F(Song, NoHeldRampOutlastsItsTransition) {
  // A fade to black or white, a zoom or a stretch holds until the next command of its ramp; it
  // must be released soon, except for the fade into the end.
  struct Hold {
    uint32_t start;
    std::set<uint32_t> release;
  };
  const std::vector<Hold> holds = {{33, {32, 34, 36}}, {35, {32, 34, 36}}, {37, {32, 34, 36}},
                                   {38, {39, 41, 43}}, {40, {39, 41, 43}}, {42, {39, 41, 43}},
                                   {56, {57}},         {58, {59}}};
  const std::vector<SyncCommand>& list = List();
  int zoomsAndStretches = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    for (const Hold& hold : holds) {
      if (list[i].command != hold.start) continue;
      zoomsAndStretches += hold.start >= 56;
      auto released =
          std::find_if(list.begin() + static_cast<long>(i), list.end(),
                       [&](const SyncCommand& c) { return hold.release.count(c.command); });
      // A hold without a release passes only if a word command still follows it, which is the case
      // of the fade into the end.
      if (released == list.end()) {
        EXPECT_GT(std::count_if(list.begin() + static_cast<long>(i), list.end(),
                                [](const SyncCommand& c) { return c.command == kNextWord; }),
                  0)
            << "command " << hold.start << " at order " << list[i].order << " is never released";
        continue;
      }
      // A bar of 16 rows at 120 ms is 1920 ms, so a hold may last one bar but not noticeably more.
      EXPECT_LE(released->timeMs - list[i].timeMs, 2000.0)
          << "command " << hold.start << " at order " << list[i].order << " held too long";
    }
  }
  // Without this, a song with no zooms or stretches would pass the loop untested.
  EXPECT_GE(zoomsAndStretches, 2);
}

TEST_F(Song, TheFountainSpellsItsWordsAndTheSeventhEndsTheStory) {
  const std::vector<SyncCommand>& list = List();
  std::vector<double> words;
  bool fadedBeforeEnd = false;
  for (const SyncCommand& c : list) {
    if (c.command == kNextWord) words.push_back(c.timeMs);
    // Six words seen means the fade must start between the sixth and the closing seventh.
    if ((c.command == 33 || c.command == 35) && words.size() == 6) fadedBeforeEnd = true;
  }
  ASSERT_EQ(words.size(), 7u);
  EXPECT_EQ(list.back().command, kNextWord) << "nothing may follow the last word";
  // Each word shows for a few seconds; the last one a little longer, while the picture fades.
  for (size_t i = 1; i < words.size(); ++i) {
    EXPECT_GE(words[i] - words[i - 1], 2500.0) << "word " << i;
    // Only the last gap, at i = 6, gets the longer limit.
    EXPECT_LE(words[i] - words[i - 1], i + 1 < words.size() ? 8000.0 : 12000.0) << "word " << i;
  }
  EXPECT_TRUE(fadedBeforeEnd) << "the picture goes black before the demo closes";
  // The closing word falls in the song's last section.
  openmpt_module* mod = Open();
  ASSERT_NE(mod, nullptr);
  const double endMs = openmpt_module_get_duration_seconds(mod) * 1000.0;
  openmpt_module_destroy(mod);
  EXPECT_GT(endMs - words.back(), 0.0);
  // 7680 ms is one pattern: 64 rows of 120 ms.
  EXPECT_LT(endMs - words.back(), 7680.0);
}

TEST_F(Song, TheSoundFadesToSilenceBeforeTheClosingWord) {
  const double endMs = List().back().timeMs;
  openmpt_module* mod = Open();
  ASSERT_NE(mod, nullptr);
  // The peak of each tenth of a second of the last two, rendered from the start so the fade's
  // state is the one played.
  constexpr int kRate = 22050;
  constexpr size_t kTenth = kRate / 10;
  // Only whole tenths before the closing word are rendered; a remainder is dropped, so nothing at
  // or after the word is measured.
  const size_t tenths = static_cast<size_t>(endMs / 1000.0 * kRate) / kTenth;
  std::vector<int16_t> block(kTenth * 2);
  std::vector<int> peaks;
  for (size_t tenth = 0; tenth < tenths; ++tenth) {
    ASSERT_EQ(openmpt_module_read_interleaved_stereo(mod, kRate, kTenth, block.data()), kTenth);
    // Earlier blocks are rendered but not measured. With 2500 tenths, blocks 2480 to 2499 are
    // kept.
    if (tenth + 20 < tenths) continue;
    int peak = 0;
    for (int16_t v : block) peak = std::max(peak, std::abs(static_cast<int>(v)));
    peaks.push_back(peak);
  }
  openmpt_module_destroy(mod);
  ASSERT_EQ(peaks.size(), 20u);
  EXPECT_GT(peaks.front(), 3000) << "the music still plays two seconds before the end";
  // Over the last second each tenth is no louder than the one before (some slack for
  // the notes' own attacks), and the last is silent.
  for (size_t i = 11; i < peaks.size(); ++i) {
    // After a peak of 1000 the next tenth may reach 1350. The fixed 100 keeps small peaks near
    // silence from failing on tiny differences.
    EXPECT_LE(peaks[i], peaks[i - 1] * 5 / 4 + 100) << "tenth " << i;
  }
  EXPECT_LT(peaks[10], peaks.front() / 2) << "the fade has hardly begun a second before the end";
  EXPECT_LE(peaks.back(), 33) << "the sound is cut off rather than faded (-60 dBFS)";
}

}  // namespace
