// Writer of XM modules (FastTracker 2 format, version 1.04): header, patterns with packed notes and
// instruments with 16-bit samples and optional volume envelopes. Everything the music builder
// composes goes through here, so the bytes depend only on what it is given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace content::music {

constexpr uint8_t kNoNote = 0;
constexpr uint8_t kKeyOff = 97;
constexpr uint8_t kNoteC4 = 49;  // notes 1..96 are C-0 .. B-7

// XM effect column values used by the music.
constexpr uint8_t kEffectSync = 32;      // 'W': the demo's sync command, a no-op for the player
constexpr uint8_t kEffectSetSpeed = 15;  // 'F'
constexpr uint8_t kEffectPosJump = 11;   // 'B'

inline uint8_t VolumeColumn(int volume) {  // set volume 0..64
  return static_cast<uint8_t>(0x10 + (volume < 0 ? 0 : volume > 64 ? 64 : volume));
}

struct XmNote {
  uint8_t note = kNoNote;
  uint8_t instrument = 0;  // 1-based; 0 = none
  uint8_t volume = 0;      // volume column byte; 0 = none
  uint8_t effect = 0;
  uint8_t param = 0;
  bool Empty() const {
    return note == 0 && instrument == 0 && volume == 0 && effect == 0 && param == 0;
  }
};

struct XmPattern {
  int rows = 64;
  int channels = 0;
  std::vector<XmNote> cells;  // rows * channels, row-major

  XmPattern(int rowCount, int channelCount)
      : rows(rowCount),
        channels(channelCount),
        cells(static_cast<size_t>(rowCount * channelCount)) {}
  XmNote& At(int row, int channel) { return cells[static_cast<size_t>(row * channels + channel)]; }
  const XmNote& At(int row, int channel) const {
    return cells[static_cast<size_t>(row * channels + channel)];
  }
};

struct XmEnvelopePoint {
  uint16_t tick;
  uint16_t value;  // 0..64
};

struct XmEnvelope {
  std::vector<XmEnvelopePoint> points;  // at most 12, ticks rising; empty = off
  int sustainPoint = -1;                // -1: none
};

enum class XmLoop : uint8_t { None = 0, Forward = 1, PingPong = 2 };

struct XmSample {
  std::string name;
  std::vector<int16_t> data;
  XmLoop loop = XmLoop::None;
  uint32_t loopStart = 0;   // in sample frames
  uint32_t loopLength = 0;  // in sample frames
  uint8_t volume = 64;
  int8_t finetune = 0;      // 1/128 semitone
  int8_t relativeNote = 0;  // semitones added to the played note
  uint8_t panning = 128;
};

struct XmInstrument {
  std::string name;
  XmSample sample;  // one sample for every note
  XmEnvelope volumeEnvelope;
  uint16_t fadeout = 0;
  uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
};

struct XmSong {
  std::string name;
  int channels = 8;
  int speed = 6;    // ticks per row
  int tempo = 125;  // BPM
  int restartPosition = 0;
  bool linearFrequencies = true;
  std::vector<uint8_t> orders;
  std::vector<XmPattern> patterns;
  std::vector<XmInstrument> instruments;
};

// Tuning of a sample recorded at sampleRate so that note C-4 plays it at that rate.
void TuneForRate(double sampleRate, XmSample* sample);

// The module's bytes. Throws std::invalid_argument on what the format cannot hold (more than 256
// orders or patterns, a pattern that packs beyond 65535 bytes, cell count mismatches...).
std::vector<uint8_t> WriteXm(const XmSong& song);

}  // namespace content::music
