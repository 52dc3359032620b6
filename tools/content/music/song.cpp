// The song is a table of sections, one 64-row pattern each (four bars of 16 rows, 7.68 s at 125 BPM
// and speed 6). Each section names its chords, which parts play, and the sync commands it carries
// (row, command). The sync commands tell the demo's story: which effect shows, when, and what it
// does to the beat. To make the picture do something new at a moment of the music, add the command
// to that section's list: it is written into the sync channels of the pattern, and a row may hold
// up to kSyncChannels commands, fired in the order listed.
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

// Sequencing commands the music sends. Values above 255 cannot be written in the effect column;
// the effects read only the low byte anyway.
namespace cmd {
// Effect switches, by effect number.
constexpr uint8_t kBlank = 0;
constexpr uint8_t kFlag = 1;
constexpr uint8_t kSky = 2;
constexpr uint8_t kFountain = 3;
constexpr uint8_t kTunnel = 4;
constexpr uint8_t kSwarm = 5;
constexpr uint8_t kRoom = 6;
constexpr uint8_t kTracer = 7;
constexpr uint8_t kDeform = 8;
constexpr uint8_t kScene = 9;
// Global ramps.
constexpr uint8_t kFadeIn = 32;
constexpr uint8_t kFadeOut = 33;
constexpr uint8_t kFadeInSlow = 34;
constexpr uint8_t kFadeOutSlow = 35;
constexpr uint8_t kFadeInFast = 36;
constexpr uint8_t kFadeOutFast = 37;
constexpr uint8_t kToWhiteFast = 38;
constexpr uint8_t kFlash = 39;
constexpr uint8_t kToWhite = 40;
constexpr uint8_t kFlashLong = 41;
constexpr uint8_t kToWhiteSlow = 42;
constexpr uint8_t kFlashSlow = 43;
constexpr uint8_t kZoomIn = 56;
constexpr uint8_t kZoomOut = 57;
constexpr uint8_t kStretchIn = 58;
constexpr uint8_t kStretchOut = 59;
// Particle swarm.
constexpr uint8_t kExplode = 128;
constexpr uint8_t kRepel = 129;
constexpr uint8_t kTrailsOff = 130;
constexpr uint8_t kTrailsLonger = 131;
constexpr uint8_t kTrailsShorter = 132;
// Sky and flares.
constexpr uint8_t kMorphSlow = 140;
constexpr uint8_t kMorphFast = 141;
constexpr uint8_t kMoreMeteors = 142;
constexpr uint8_t kFewerMeteors = 143;
constexpr uint8_t kAnchor = 144;
constexpr uint8_t kBurst = 145;
constexpr uint8_t kPunch = 146;
constexpr uint8_t kCalm = 147;
// Fountain.
constexpr uint8_t kTilt = 150;
constexpr uint8_t kPush = 151;
constexpr uint8_t kBreakWord = 152;
constexpr uint8_t kNextWord = 153;  // the seventh one ends the demo
constexpr uint8_t kOrbit = 154;
// Blob room. Its field modes (203 to 205) change nothing in the room but replace the command
// the room keeps applying, so they end a hold of the spring.
constexpr uint8_t kRoomTurn = 201;
constexpr uint8_t kRoomWring = 202;
constexpr uint8_t kRoomFieldTrail = 203;
constexpr uint8_t kRoomFieldFade = 204;
constexpr uint8_t kRoomFieldFastFade = 205;
constexpr uint8_t kRoomFlash = 206;
constexpr uint8_t kRoomLeanLeft = 207;
constexpr uint8_t kRoomUpright = 208;
constexpr uint8_t kRoomLeanRight = 209;
constexpr uint8_t kRoomRest = 210;  // the spring snaps to rest and is held there
// Blob tunnel.
constexpr uint8_t kRingGrow = 201;
constexpr uint8_t kRingShrink = 202;
constexpr uint8_t kBlobTrails = 203;
constexpr uint8_t kBlobFade = 204;      // the trails fade as the blobs move
constexpr uint8_t kBlobFastFade = 205;  // and fade fast
constexpr uint8_t kGlowRun = 206;
constexpr uint8_t kTwistLeft = 207;
constexpr uint8_t kUntwist = 208;
constexpr uint8_t kTwistRight = 209;
// Deformation presets.
constexpr uint8_t kWarp = 200;
constexpr uint8_t kWaves = 201;
constexpr uint8_t kTube = 202;
constexpr uint8_t kWarpLayered = 203;
constexpr uint8_t kSpin = 204;
constexpr uint8_t kZoomAway = 205;
constexpr uint8_t kTubeLayered = 206;
constexpr uint8_t kSpinLayered = 207;
// Ray tracer.
constexpr uint8_t kGhost = 201;  // toggles the blended picture
}  // namespace cmd

struct Sync {
  int row;
  uint8_t command;
};

enum Part : unsigned {
  kDrumsLight = 1u << 0,  // hats only
  kDrumsFull = 1u << 1,   // kick, snare, hats
  kDrumsHalf = 1u << 2,   // half-time: kick 1 and the "and" of 3, snare on 3
  kDrumsBreak = 1u << 3,  // a broken beat with ghost snares
  kBassPart = 1u << 4,    // eighth-note octave bass
  kBassLong = 1u << 5,    // held roots
  kPadPart = 1u << 6,
  kMelodyA = 1u << 7,
  kMelodyB = 1u << 8,
  kMelodyC = 1u << 9,
  kMelodyD = 1u << 10,
  kArpeggio = 1u << 11,
  kMelodyHigh = 1u << 12,  // melody and arpeggio an octave up
  kFill = 1u << 13,        // snare roll in the last bar
  kEnding = 1u << 14,      // the last bar is one held chord
};

// A minor: i-VI-III-VII (verse), VI-VII-i-V (chorus), iv-i-bII-V (bridge), i-v-VI-III (drift),
// VI-VII-V-i (ending).
enum Progression { kVerse, kChorus, kBridge, kDrift, kCadence };

struct Section {
  const char* name;
  Progression chords;
  unsigned parts;
  std::vector<Sync> syncs;
};

constexpr unsigned kGroove = kPadPart | kDrumsFull | kBassPart;

// The song, in playing order: one pass is the whole demo. It loops to the first section, whose
// row 0 starts the story again from black.
const std::vector<Section>& SongTable() {
  using namespace cmd;
  static const std::vector<Section> table = {
      // Black after the loading picture for one bar only, then the flag and its credits fade in
      // under the pad.
      {"intro",
       kVerse,
       kPadPart | kDrumsLight,
       {{0, kBlank}, {0, kFadeIn}, {16, kFlag}, {16, kFadeInSlow}}},
      {"intro bass", kVerse, kPadPart | kDrumsLight | kBassLong | kFill, {}},
      {"groove", kVerse, kGroove, {{0, kFlash}}},
      // The theme swells slowly to white under the snare roll of its last bar.
      {"theme", kVerse, kGroove | kMelodyA | kFill, {{32, kFlash}, {52, kToWhiteSlow}}},
      // The swarm out of the white, loosened at once so it never packs into one lump; explosions
      // on the downbeats, trails that grow and go.
      {"chorus",
       kChorus,
       kGroove | kMelodyB,
       {{0, kSwarm},
        {0, kFlashLong},
        {0, kTrailsLonger},
        {2, kRepel},
        {16, kTrailsLonger},
        {32, kExplode},
        {48, kExplode},
        {48, kTrailsLonger}}},
      {"chorus lift",
       kChorus,
       kGroove | kMelodyB | kArpeggio,
       {{0, kExplode},
        {16, kTrailsLonger},
        {32, kExplode},
        {40, kExplode},
        {48, kRepel},
        {48, kExplode},
        {56, kExplode}}},
      {"bridge",
       kBridge,
       kPadPart | kDrumsBreak | kBassPart | kMelodyC | kFill,
       {{0, kTrailsOff},
        {16, kRepel},
        {16, kTrailsLonger},
        {24, kTrailsLonger},
        {32, kExplode},
        {48, kTrailsShorter},
        {60, kFadeOutFast}}},
      // The chrome body under the sky: a shower of meteors, morphs, a burst and the calm pose.
      // Its anchoring is let go only for a beat: loose, a dent or a burst crumples it.
      {"break",
       kDrift,
       kPadPart | kArpeggio | kDrumsLight,
       {{0, kSky},
        {0, kFadeIn},
        {8, kMoreMeteors},
        {16, kMoreMeteors},
        {24, kMoreMeteors},
        {32, kMorphSlow},
        {40, kMoreMeteors},
        {48, kMoreMeteors},
        {56, kMoreMeteors}}},
      {"break build",
       kDrift,
       kPadPart | kArpeggio | kBassLong | kDrumsHalf,
       {{0, kMorphFast},
        {8, kMoreMeteors},
        {16, kPunch},
        {24, kMoreMeteors},
        {32, kBurst},
        {40, kMoreMeteors},
        {48, kMoreMeteors},
        {56, kPunch}}},
      {"verse two",
       kVerse,
       kGroove | kMelodyA | kArpeggio,
       {{0, kAnchor},
        {8, kAnchor},
        {16, kBurst},
        {24, kPunch},
        {32, kFewerMeteors},
        {36, kFewerMeteors},
        {40, kFewerMeteors},
        {48, kCalm},
        {60, kZoomIn}}},
      // Out of the zoom into the blob room: the spring wrings it, flashes light it.
      {"chorus two",
       kChorus,
       kGroove | kMelodyB,
       {{0, kRoom},
        {0, kZoomOut},
        {8, kFlash},
        {16, kRoomLeanLeft},
        {32, kRoomFlash},
        {48, kRoomLeanRight}}},
      {"bridge two",
       kBridge,
       kPadPart | kDrumsBreak | kBassPart | kMelodyC,
       {{0, kRoomWring},
        {12, kRoomFieldTrail},
        {16, kRoomFlash},
        {28, kRoomFieldFade},
        {32, kRoomUpright},
        {40, kRoomFlash},
        {48, kRoomLeanRight},
        {60, kRoomFieldFastFade}}},
      {"chorus high",
       kChorus,
       kGroove | kMelodyB | kMelodyHigh | kArpeggio | kFill,
       {{0, kRoomRest},
        {8, kRoomLeanLeft},
        {16, kRoomFlash},
        {24, kRoomFlash},
        {32, kRoomTurn},
        {40, kRoomLeanLeft},
        {48, kRoomFlash},
        {60, kStretchIn}}},
      // Out of a short widening into the tunnel: glow runs, twists, the ring grows and shrinks.
      // The blobs leave trails only once the ring is gone: trailed copies of the ring's hole
      // would cut square windows into the deep, unlit end of the tube.
      {"breakbeat",
       kVerse,
       kPadPart | kDrumsBreak | kBassPart | kArpeggio,
       {{0, kTunnel},
        {0, kStretchOut},
        {8, kFlash},
        {16, kGlowRun},
        {24, kRingGrow},
        {32, kTwistLeft},
        {48, kGlowRun}}},
      {"breakbeat theme",
       kVerse,
       kPadPart | kDrumsBreak | kBassPart | kMelodyA,
       {{0, kRingShrink}, {16, kGlowRun}, {32, kTwistRight}, {40, kGlowRun}, {48, kUntwist}}},
      {"chorus three",
       kChorus,
       kGroove | kMelodyB | kFill,
       {{0, kBlobTrails},
        {16, kBlobFade},
        {24, kGlowRun},
        {32, kBlobFastFade},
        {40, kTwistLeft},
        {48, kGlowRun},
        {56, kToWhite}}},
      // The deformations out of the white, a new preset every two bars.
      {"drift",
       kDrift,
       kPadPart | kDrumsHalf | kBassLong | kMelodyD,
       {{0, kDeform}, {0, kFlash}, {0, kWarp}, {32, kWaves}}},
      {"drift groove", kDrift, kGroove | kMelodyD | kArpeggio, {{0, kTube}, {32, kWarpLayered}}},
      {"bridge climb",
       kBridge,
       kGroove | kMelodyC | kMelodyHigh | kFill,
       {{0, kSpin}, {16, kZoomAway}, {32, kTubeLayered}, {48, kSpinLayered}, {56, kFadeOut}}},
      // The ray tracer, with two ghosted passages. It never clears its black bars, so a white
      // flash would stay there: it comes and goes through black.
      {"climax",
       kVerse,
       kGroove | kMelodyA | kMelodyHigh | kArpeggio,
       {{0, kTracer}, {0, kFadeInFast}}},
      {"climax chorus",
       kChorus,
       kGroove | kMelodyB | kMelodyHigh | kArpeggio,
       {{32, kGhost}, {48, kGhost}}},
      {"climax bridge",
       kBridge,
       kPadPart | kDrumsBreak | kBassPart | kMelodyC | kFill,
       {{0, kGhost}, {16, kGhost}, {56, kFadeOut}}},
      // The scene: eleven and a half sections, its whole camera path (2400 keys at 27.3 keys a
      // second, 87.9 s), then black before it would start again.
      {"scene dawn", kDrift, kPadPart, {{0, kScene}, {0, kFadeInSlow}}},
      {"scene drift", kDrift, kPadPart | kBassLong | kDrumsLight | kMelodyD, {}},
      {"scene pulse", kDrift, kPadPart | kBassLong | kDrumsHalf | kArpeggio, {}},
      {"scene verse", kVerse, kPadPart | kDrumsHalf | kBassPart | kMelodyA, {}},
      {"scene chorus", kChorus, kGroove | kMelodyB, {{0, kFlash}}},
      {"scene bridge", kBridge, kPadPart | kDrumsBreak | kBassPart | kMelodyC, {}},
      {"scene breakdown", kDrift, kPadPart | kArpeggio, {}},
      // The build's snare roll rises to white; the climax breaks out of it slowly.
      {"scene build",
       kDrift,
       kPadPart | kDrumsLight | kBassPart | kArpeggio | kFill,
       {{56, kToWhiteFast}}},
      {"scene climax", kVerse, kGroove | kMelodyA | kMelodyHigh | kArpeggio, {{0, kFlashSlow}}},
      {"scene climax chorus", kChorus, kGroove | kMelodyB | kMelodyHigh | kArpeggio, {}},
      {"scene bridge climb", kBridge, kGroove | kMelodyC | kMelodyHigh | kFill, {}},
      // The scene fades; the fountain takes over half way.
      {"fountain rise",
       kDrift,
       kPadPart | kBassLong | kDrumsLight,
       {{16, kFadeOut}, {32, kFountain}, {32, kFadeIn}}},
      // One word every two bars; some are smashed on the beat before the next comes. The camera
      // tips low for one bar only: from there the view reaches past the banks.
      {"fountain verse",
       kVerse,
       kPadPart | kDrumsHalf | kBassPart | kMelodyD,
       {{0, kPush}, {16, kNextWord}, {32, kTilt}, {40, kBreakWord}, {48, kNextWord}, {48, kTilt}}},
      {"fountain chorus",
       kChorus,
       kGroove | kMelodyB,
       {{0, kPush}, {16, kNextWord}, {32, kOrbit}, {40, kBreakWord}, {48, kNextWord}}},
      {"fountain bridge",
       kBridge,
       kPadPart | kDrumsHalf | kBassPart | kMelodyC,
       {{0, kOrbit}, {0, kPush}, {16, kNextWord}, {40, kBreakWord}, {48, kNextWord}}},
      // The last word stays; the music resolves, the picture goes black and the next word
      // command closes the demo.
      {"ending",
       kCadence,
       kPadPart | kDrumsHalf | kBassPart | kArpeggio | kEnding,
       {{0, kPush}, {40, kFadeOutSlow}, {60, kNextWord}}},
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

const std::array<Chord, 4>& Chords(Progression p) {
  static const Chord kAm = {"A2", {"A3", "C4", "E4"}, {"A4", "C5", "E5", "C5"}};
  static const Chord kF = {"F2", {"A3", "C4", "F4"}, {"F4", "A4", "C5", "A4"}};
  static const Chord kC = {"C3", {"G3", "C4", "E4"}, {"C5", "E5", "G5", "E5"}};
  static const Chord kG = {"G2", {"G3", "B3", "D4"}, {"G4", "B4", "D5", "B4"}};
  static const Chord kE = {"E2", {"G#3", "B3", "E4"}, {"E4", "G#4", "B4", "G#4"}};
  static const Chord kEm = {"E2", {"G3", "B3", "E4"}, {"E4", "G4", "B4", "G4"}};
  static const Chord kDm = {"D3", {"A3", "D4", "F4"}, {"D5", "F5", "A5", "F5"}};
  static const Chord kBb = {"A#2", {"A#3", "D4", "F4"}, {"A#4", "D5", "F5", "D5"}};
  static const std::array<std::array<Chord, 4>, 5> kProgressions = {{
      {kAm, kF, kC, kG},
      {kF, kG, kAm, kE},
      {kDm, kAm, kBb, kE},
      {kAm, kEm, kF, kC},
      {kF, kG, kE, kAm},
  }};
  return kProgressions[static_cast<size_t>(p)];
}

// Melodies, one string of 16 steps per bar: a note name, "." to hold, "=" to release.
using Melody = std::array<const char*, 4>;
const Melody kThemeA = {
    "E5 . . . A4 . C5 . E5 . . . D5 . C5 .",
    "C5 . . . A4 . . . F4 . A4 . C5 . D5 .",
    "E5 . . . G5 . . . E5 . D5 . C5 . . .",
    "D5 . . . B4 . . . G4 . . . = . . .",
};
const Melody kThemeB = {
    "A5 . . . G5 . F5 . E5 . . . C5 . . .",
    "D5 . . . E5 . F5 . G5 . . . D5 . . .",
    "E5 . . . C5 . . . A4 . C5 . E5 . A5 .",
    "G#5 . . . . . . . B5 . . . = . . .",
};
// Over the bridge's Dm - Am - Bb - E: a falling line that climbs to the Neapolitan and hangs on
// the leading tone.
const Melody kThemeC = {
    "F5 . . . E5 . D5 . A4 . . . D5 . F5 .",
    "E5 . . . . . C5 . A4 . . . E4 . A4 .",
    "D5 . . . F5 . . . A#5 . . . A5 . F5 .",
    "G#5 . . . . . . . E5 . . . B4 . = .",
};
// Over the drift's Am - Em - F - C: a few long notes with room around them.
const Melody kThemeD = {
    "E5 . . . . . . . . . . . A4 . B4 .",
    "G4 . . . . . . . . . . . E4 . . .",
    "A4 . . . C5 . . . F5 . . . E5 . . .",
    "E5 . . . D5 . C5 . G4 . . . = . . .",
};

void Put(XmPattern& p, int row, int channel, int note, int instrument, int volume) {
  XmNote& n = p.At(row, channel);
  n.note = static_cast<uint8_t>(note);
  n.instrument = static_cast<uint8_t>(instrument);
  if (volume >= 0) n.volume = VolumeColumn(volume);
}

// In an ending section the last bar is the final chord: no drums but its first kick.
bool HeldBar(const Section& s, int bar) { return (s.parts & kEnding) && bar == 3; }

void WriteDrums(XmPattern& p, const Section& s) {
  for (int row = 0; row < kRows; ++row) {
    const int step = row % kRowsPerBar;
    const int bar = row / kRowsPerBar;
    const bool lastBar = bar == 3;
    if (HeldBar(s, bar)) {
      if (step == 0) Put(p, row, kChKick, kNoteC4, kKick, 64);
      continue;
    }
    if (s.parts & kDrumsFull) {
      if (step % 4 == 0) Put(p, row, kChKick, kNoteC4, kKick, 64);
      if (step == 4 || step == 12) Put(p, row, kChSnare, kNoteC4, kSnare, 60);
      if (step == 14 && bar % 2 == 1) Put(p, row, kChKick, kNoteC4, kKick, 44);
    }
    if (s.parts & kDrumsHalf) {
      if (step == 0 || step == 10) Put(p, row, kChKick, kNoteC4, kKick, step == 0 ? 64 : 50);
      if (step == 8) Put(p, row, kChSnare, kNoteC4, kSnare, 58);
    }
    if (s.parts & kDrumsBreak) {
      if (step == 0 || step == 10) Put(p, row, kChKick, kNoteC4, kKick, 64);
      if (step == 6 && bar % 2 == 1) Put(p, row, kChKick, kNoteC4, kKick, 40);
      if (step == 4 || step == 12) Put(p, row, kChSnare, kNoteC4, kSnare, 60);
      if (step == 7 || step == 15) Put(p, row, kChSnare, kNoteC4, kSnare, 18);
    }
    if (s.parts & (kDrumsFull | kDrumsLight | kDrumsHalf | kDrumsBreak)) {
      if (step % 4 == 2) {
        Put(p, row, kChHat, kNoteC4, kOpenHat, (s.parts & kDrumsHalf) ? 30 : 40);
      } else if (step % 2 == 0 || (s.parts & (kDrumsFull | kDrumsBreak))) {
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
    const bool held = HeldBar(s, bar);
    if (s.parts & kPadPart) {
      for (int v = 0; v < 3; ++v) {
        Put(p, base, kChPad1 + v, NoteFromName(c.pad[static_cast<size_t>(v)]), kPad, -1);
      }
    }
    // The bass sample sounds an octave below the note it is given.
    const int root = NoteFromName(c.root) + 12;
    if ((s.parts & kBassLong) || (held && (s.parts & kBassPart))) {
      Put(p, base, kChBass, root, kBass, 56);
      if (!held) Put(p, base + 10, kChBass, root, kBass, 38);
    } else if (s.parts & kBassPart) {
      for (int e = 0; e < 8; ++e) {
        Put(p, base + e * 2, kChBass, root + kBassSteps[e], kBass, e % 2 == 0 ? 64 : 48);
      }
    }
    if (s.parts & kArpeggio) {
      const int lift = (s.parts & kMelodyHigh) ? 12 : 0;
      // The final chord rings out as a slower, fading arpeggio.
      const int every = held ? 4 : 1;
      for (int step = 0; step < kRowsPerBar; step += every) {
        const int note = NoteFromName(c.arp[static_cast<size_t>((step / every) % 4)]) + lift;
        const int volume = held ? 48 - step * 2 : step % 4 == 0 ? 56 : 40;
        Put(p, base + step, kChPluck, note, kPluck, volume);
      }
    }
  }
}

void WriteMelody(XmPattern& p, const Section& s) {
  const Melody* melody = nullptr;
  if (s.parts & kMelodyA) melody = &kThemeA;
  if (s.parts & kMelodyB) melody = &kThemeB;
  if (s.parts & kMelodyC) melody = &kThemeC;
  if (s.parts & kMelodyD) melody = &kThemeD;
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

// XM effects the song uses besides the sync command: set and slide the global volume.
constexpr uint8_t kEffectSetGlobalVolume = 16;    // G
constexpr uint8_t kEffectGlobalVolumeSlide = 17;  // H
constexpr uint8_t kFullGlobalVolume = 64;
// The ending's sound fades out from this row, one step of 5 (of 64) a row, so it is silent just
// before the closing word: the demo never ends on a cut note.
constexpr int kEndFadeFirstRow = 46;
constexpr int kEndFadeRows = 13;

// Global volume lives on across the loop to the start, so the first row sets it back to full.
void WriteGlobalVolume(XmPattern& p, const Section& s, bool first) {
  XmNote& start = p.At(0, kChKick);
  if (first) {
    start.effect = kEffectSetGlobalVolume;
    start.param = kFullGlobalVolume;
  }
  if (!(s.parts & kEnding)) return;
  for (int row = kEndFadeFirstRow; row < kEndFadeFirstRow + kEndFadeRows; ++row) {
    XmNote& n = p.At(row, kChKick);
    n.effect = kEffectGlobalVolumeSlide;
    n.param = 0x01;  // down by 1 on each of the row's 5 ticks after the first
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
    WriteGlobalVolume(pattern, table[i], i == 0);
    WriteSyncs(pattern, table[i]);
    song.patterns.push_back(std::move(pattern));
    song.orders.push_back(static_cast<uint8_t>(i));
  }
  return WriteXm(song);
}

}  // namespace content::music
