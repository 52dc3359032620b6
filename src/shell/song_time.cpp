/*
 * Converts between the clock and the song as heard, and lists the moments of the module's sync
 * commands. One shared Song holds the start moment and both lists. NoteMusicStart has to run
 * before the conversions, and the module is read on the first question about its moments.
 */
#include "shell/song_time.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/clock/clock.h"
#include "platform/sound/midas.h"
#include "platform/sound/sync_reader.h"
#include "sequencing/effect.h"

namespace {

namespace clock = platform::clock;

struct Song {
  double musicStartMs = 0.0;
  bool switchesRead = false;
  std::vector<double> switches;
  std::vector<double> syncMoments;
};

Song& State() {
  static Song song;
  return song;
}

double BufferMs() { return static_cast<double>(MIDASgetOption(MIDAS_OPTION_MIXBUFLEN)); }

// The flag is set before the read, so a file that cannot be opened leaves the lists empty and is
// not tried again.
void ReadSwitches() {
  Song& p = State();
  if (p.switchesRead) return;
  p.switchesRead = true;
  std::ifstream file(kModuleFileName, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  std::string error;
  for (const platform::sound::SyncCommand& sync :
       platform::sound::ListSyncCommands(bytes, &error)) {
    p.syncMoments.push_back(sync.timeMs);
    if (sync.command < 32 && sync.command < kEffectSlots) p.switches.push_back(sync.timeMs);
  }
}

}  // namespace

void NoteMusicStart() { State().musicStartMs = clock::NowMsExact(); }

double SongTimeMs() { return clock::NowMsExact() - State().musicStartMs - BufferMs(); }

// Inverse of SongTimeMs: with a start at 1000 and a 100 ms buffer, song time 500 is heard at clock
// 1600.
double ClockOfSongTime(double songMs) { return State().musicStartMs + BufferMs() + songMs; }

const std::vector<double>& EffectSwitchMoments() {
  ReadSwitches();
  return State().switches;
}

double LastMomentMs() {
  ReadSwitches();
  const Song& p = State();
  // Without sync commands there is no limit, so the result lies beyond any real clock value.
  if (p.syncMoments.empty()) return 1e18;
  return ClockOfSongTime(*std::max_element(p.syncMoments.begin(), p.syncMoments.end())) - 500.0;
}
