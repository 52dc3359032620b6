// The song is a table of sections, one 64-row pattern each (four bars of 16 rows). Each section
// names its chords, which parts play, and the sync commands it carries (row, command). To make the
// picture do something new at a moment of the music, add the command to that section's list: it
// is written into the sync channels of the pattern, and a row may hold up to kSyncChannels
// commands, fired in the order listed.
#include "content/music/song.h"

#include <array>
#include <sstream>
#include <stdexcept>
#include <string>

#include "content/music/instruments.h"

namespace content::music {
namespace {

constexpr int kRows = 64;
constexpr int kRowsPerBar = 16;

// Channels: the music first, then the sync channels (effect column only).
enum Channel : int {
  kChKick,
  kChSnare,
  kChHat,
  kChBass,
  kChPad1,
  kChPad2,
  kChPad3,
  kChLead,
  kChPluck,
  kMusicChannels,
};
constexpr int kSyncChannels = 3;
constexpr int kChannels = kMusicChannels + kSyncChannels;

// Sequencing commands the music sends.
constexpr uint8_t kSwitchToEffect0 = 0;
constexpr uint8_t kFadeIn = 32;
constexpr uint8_t kFadeOut = 33;
constexpr uint8_t kFlash = 39;

struct Sync {
  int row;
  uint8_t command;
};

enum Part : unsigned {
  kDrumsLight = 1u << 0,  // hats only
  kDrumsFull = 1u << 1,   // kick, snare, hats
  kBassPart = 1u << 2,
  kPadPart = 1u << 3,
  kMelodyA = 1u << 4,
  kMelodyB = 1u << 5,
  kArpeggio = 1u << 6,
  kMelodyHigh = 1u << 7,  // melody an octave up
  kFill = 1u << 8,        // snare roll in the last bar
};

enum Progression { kVerse, kChorus };

struct Section {
  const char* name;
  Progression chords;
  unsigned parts;
  std::vector<Sync> syncs;
};

// The song, in playing order. It loops to the first section, whose row 0 fades the picture in
// again.
const std::vector<Section>& SongTable() {
  static const std::vector<Section> table = {
      {"intro", kVerse, kPadPart | kDrumsLight, {{0, kSwitchToEffect0}, {0, kFadeIn}}},
      {"intro bass", kVerse, kPadPart | kDrumsLight | kBassPart | kFill, {}},
      {"groove", kVerse, kPadPart | kDrumsFull | kBassPart, {{0, kFlash}}},
      {"theme", kVerse, kPadPart | kDrumsFull | kBassPart | kMelodyA, {{0, kFlash}, {32, kFlash}}},
      {"chorus",
       kChorus,
       kPadPart | kDrumsFull | kBassPart | kMelodyB | kFill,
       {{0, kFlash}, {32, kFlash}}},
      {"break", kVerse, kPadPart | kArpeggio | kDrumsLight, {}},
      {"break build", kChorus, kPadPart | kArpeggio | kBassPart | kDrumsLight | kFill, {}},
      {"climax",
       kVerse,
       kPadPart | kDrumsFull | kBassPart | kMelodyA | kMelodyHigh | kArpeggio,
       {{0, kFlash}, {16, kFlash}, {32, kFlash}, {48, kFlash}}},
      {"climax chorus",
       kChorus,
       kPadPart | kDrumsFull | kBassPart | kMelodyB | kMelodyHigh | kArpeggio | kFill,
       {{0, kFlash}, {16, kFlash}, {32, kFlash}, {48, kFlash}}},
      {"outro", kVerse, kPadPart | kBassPart | kDrumsLight, {{44, kFadeOut}}},
  };
  return table;
}

// Semitones from C-4 of note names like "A3", "C#5".
int NoteFromName(const std::string& name) {
  static const int kSteps[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') throw std::invalid_argument(name);
  int semis = kSteps[name[0] - 'A'];
  size_t at = 1;
  if (name[at] == '#') {
    ++semis;
    ++at;
  }
  const int octave = name[at] - '0';
  return kNoteC4 + semis + (octave - 4) * 12;
}

struct Chord {
  const char* root;                // bass root, low
  std::array<const char*, 3> pad;  // pad voicing
  std::array<const char*, 4> arp;  // arpeggio tones
};

// A minor: i - VI - III - VII for the verse, VI - VII - i - V for the chorus.
const std::array<Chord, 4>& Chords(Progression p) {
  static const std::array<Chord, 4> verse = {{
      {"A2", {"A3", "C4", "E4"}, {"A4", "C5", "E5", "C5"}},
      {"F2", {"A3", "C4", "F4"}, {"F4", "A4", "C5", "A4"}},
      {"C3", {"G3", "C4", "E4"}, {"C5", "E5", "G5", "E5"}},
      {"G2", {"G3", "B3", "D4"}, {"G4", "B4", "D5", "B4"}},
  }};
  static const std::array<Chord, 4> chorus = {{
      {"F2", {"A3", "C4", "F4"}, {"F4", "A4", "C5", "A4"}},
      {"G2", {"G3", "B3", "D4"}, {"G4", "B4", "D5", "B4"}},
      {"A2", {"A3", "C4", "E4"}, {"A4", "C5", "E5", "C5"}},
      {"E2", {"G#3", "B3", "E4"}, {"E4", "G#4", "B4", "G#4"}},
  }};
  return p == kVerse ? verse : chorus;
}

// Melodies, one string of 16 steps per bar: a note name, "." to hold, "=" to release.
const std::array<const char*, 4> kThemeA = {
    "E5 . . . A4 . C5 . E5 . . . D5 . C5 .",
    "C5 . . . A4 . . . F4 . A4 . C5 . D5 .",
    "E5 . . . G5 . . . E5 . D5 . C5 . . .",
    "D5 . . . B4 . . . G4 . . . = . . .",
};
const std::array<const char*, 4> kThemeB = {
    "A5 . . . G5 . F5 . E5 . . . C5 . . .",
    "D5 . . . E5 . F5 . G5 . . . D5 . . .",
    "E5 . . . C5 . . . A4 . C5 . E5 . A5 .",
    "G#5 . . . . . . . B5 . . . = . . .",
};

void Put(XmPattern& p, int row, int channel, int note, int instrument, int volume) {
  XmNote& n = p.At(row, channel);
  n.note = static_cast<uint8_t>(note);
  n.instrument = static_cast<uint8_t>(instrument);
  if (volume >= 0) n.volume = VolumeColumn(volume);
}

void WriteDrums(XmPattern& p, const Section& s) {
  for (int row = 0; row < kRows; ++row) {
    const int step = row % kRowsPerBar;
    const int bar = row / kRowsPerBar;
    const bool lastBar = bar == 3;
    if (s.parts & kDrumsFull) {
      if (step % 4 == 0) Put(p, row, kChKick, kNoteC4, kKick, 64);
      if (step == 4 || step == 12) Put(p, row, kChSnare, kNoteC4, kSnare, 60);
      if (step == 14 && bar % 2 == 1) Put(p, row, kChKick, kNoteC4, kKick, 44);
    }
    if (s.parts & (kDrumsFull | kDrumsLight)) {
      if (step % 4 == 2) {
        Put(p, row, kChHat, kNoteC4, kOpenHat, 40);
      } else if (step % 2 == 0 || (s.parts & kDrumsFull)) {
        Put(p, row, kChHat, kNoteC4, kClosedHat, step % 2 == 0 ? 48 : 26);
      }
    }
    if ((s.parts & kFill) && lastBar && step >= 8) {
      // A rising snare roll into the next section.
      Put(p, row, kChSnare, kNoteC4, kSnare, 24 + (step - 8) * 5);
    }
  }
}

void WriteBassAndPad(XmPattern& p, const Section& s) {
  const auto& chords = Chords(s.chords);
  static const int kBassSteps[8] = {0, 0, 12, 0, 0, 12, 0, 7};  // offsets per eighth note
  for (int bar = 0; bar < 4; ++bar) {
    const Chord& c = chords[static_cast<size_t>(bar)];
    const int base = bar * kRowsPerBar;
    if (s.parts & kPadPart) {
      for (int v = 0; v < 3; ++v) {
        Put(p, base, kChPad1 + v, NoteFromName(c.pad[static_cast<size_t>(v)]), kPad, -1);
      }
    }
    if (s.parts & kBassPart) {
      // The bass sample sounds an octave below the note it is given.
      const int root = NoteFromName(c.root) + 12;
      for (int e = 0; e < 8; ++e) {
        Put(p, base + e * 2, kChBass, root + kBassSteps[e], kBass, e % 2 == 0 ? 64 : 48);
      }
    }
    if (s.parts & kArpeggio) {
      const int lift = (s.parts & kMelodyHigh) ? 12 : 0;
      for (int step = 0; step < kRowsPerBar; ++step) {
        const int note = NoteFromName(c.arp[static_cast<size_t>(step % 4)]) + lift;
        Put(p, base + step, kChPluck, note, kPluck, step % 4 == 0 ? 56 : 40);
      }
    }
  }
}

void WriteMelody(XmPattern& p, const Section& s) {
  const std::array<const char*, 4>* melody = nullptr;
  if (s.parts & kMelodyA) melody = &kThemeA;
  if (s.parts & kMelodyB) melody = &kThemeB;
  if (melody == nullptr) return;
  const int lift = (s.parts & kMelodyHigh) ? 12 : 0;
  for (int bar = 0; bar < 4; ++bar) {
    std::istringstream steps((*melody)[static_cast<size_t>(bar)]);
    std::string token;
    for (int step = 0; step < kRowsPerBar && (steps >> token); ++step) {
      const int row = bar * kRowsPerBar + step;
      if (token == ".") continue;
      if (token == "=") {
        p.At(row, kChLead).note = kKeyOff;
      } else {
        Put(p, row, kChLead, NoteFromName(token) + lift - 12, kLead, -1);
      }
    }
  }
}

void WriteSyncs(XmPattern& p, const Section& s) {
  std::array<int, kRows> used{};
  for (const Sync& sync : s.syncs) {
    if (sync.row < 0 || sync.row >= kRows) throw std::invalid_argument("sync row outside pattern");
    const int slot = used[static_cast<size_t>(sync.row)]++;
    if (slot >= kSyncChannels) throw std::invalid_argument("too many sync commands on one row");
    XmNote& n = p.At(sync.row, kMusicChannels + slot);
    n.effect = kEffectSync;
    n.param = sync.command;
  }
}

}  // namespace

std::vector<uint8_t> BuildSong() {
  XmSong song;
  song.name = "Kesdemo";
  song.channels = kChannels;
  song.speed = 6;
  song.tempo = 125;
  song.restartPosition = 0;
  song.instruments = BuildInstruments();
  const auto& table = SongTable();
  for (size_t i = 0; i < table.size(); ++i) {
    XmPattern pattern(kRows, kChannels);
    WriteDrums(pattern, table[i]);
    WriteBassAndPad(pattern, table[i]);
    WriteMelody(pattern, table[i]);
    WriteSyncs(pattern, table[i]);
    song.patterns.push_back(std::move(pattern));
    song.orders.push_back(static_cast<uint8_t>(i));
  }
  return WriteXm(song);
}

}  // namespace content::music
