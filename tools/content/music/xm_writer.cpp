/*
 * Serialises an XmSong into the bytes of an XM module by appending to one buffer from front to
 * back. WriteXm checks the counts and the order list before writing, then emits the header, the
 * patterns and the instruments in that order. A bad pattern or instrument is found only when its
 * turn comes, and the exception then discards the partly built buffer. TuneForRate stands apart:
 * it sets a sample's pitch fields, so it has to run before the song is written.
 */
#include "content/music/xm_writer.h"

#include <cmath>
#include <stdexcept>

namespace content::music {
namespace {

constexpr uint32_t kInstrumentHeaderSize = 263;
constexpr uint32_t kSampleHeaderSize = 40;

// Splits wider values by shifting, low byte first, so the output does not depend on the machine's
// byte order.
class Out {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v & 0xFF));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v & 0xFFFF));
    U16(static_cast<uint16_t>(v >> 16));
  }
  // Fixed-width text, cut or padded with the given byte.
  void Text(const std::string& text, size_t width, uint8_t pad = 0) {
    for (size_t i = 0; i < width; ++i) U8(i < text.size() ? static_cast<uint8_t>(text[i]) : pad);
  }
  void Zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }
  size_t Size() const { return bytes_.size(); }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Writes one flag byte per cell, then only the fields that are not zero, since a reader takes an
// absent field as 0. Note 49 with instrument 1 becomes 0x83, 49, 1, and an empty cell is the
// single byte 0x80. Bit 7 marks a packed cell, so it is set even when nothing follows.
std::vector<uint8_t> PackPattern(const XmPattern& pattern) {
  std::vector<uint8_t> packed;
  for (int row = 0; row < pattern.rows; ++row) {
    for (int channel = 0; channel < pattern.channels; ++channel) {
      const XmNote& n = pattern.At(row, channel);
      uint8_t flags = 0x80;
      if (n.note) flags |= 0x01;
      if (n.instrument) flags |= 0x02;
      if (n.volume) flags |= 0x04;
      if (n.effect) flags |= 0x08;
      if (n.param) flags |= 0x10;
      packed.push_back(flags);
      if (n.note) packed.push_back(n.note);
      if (n.instrument) packed.push_back(n.instrument);
      if (n.volume) packed.push_back(n.volume);
      if (n.effect) packed.push_back(n.effect);
      if (n.param) packed.push_back(n.param);
    }
  }
  return packed;
}

// Fills all twelve slots, 48 bytes, however many points there are, because the fields that follow
// sit at fixed offsets.
void WriteEnvelopePoints(Out& out, const XmEnvelope& envelope) {
  for (size_t i = 0; i < 12; ++i) {
    if (i < envelope.points.size()) {
      out.U16(envelope.points[i].tick);
      out.U16(envelope.points[i].value);
    } else {
      out.U32(0);
    }
  }
}

void WriteInstrument(Out& out, const XmInstrument& instrument) {
  const XmEnvelope& env = instrument.volumeEnvelope;
  if (env.points.size() > 12) throw std::invalid_argument("envelope with more than 12 points");
  const size_t start = out.Size();
  out.U32(kInstrumentHeaderSize);
  out.Text(instrument.name, 22);
  out.U8(0);   // type
  out.U16(1);  // one sample
  out.U32(kSampleHeaderSize);
  out.Zeros(96);  // every note plays sample 0
  WriteEnvelopePoints(out, env);
  WriteEnvelopePoints(out, XmEnvelope{});  // no panning envelope
  out.U8(static_cast<uint8_t>(env.points.size()));
  out.U8(0);
  // A sustain point of -1 is stored as 0; bit 1 of the type byte below tells the two apart.
  out.U8(static_cast<uint8_t>(env.sustainPoint < 0 ? 0 : env.sustainPoint));
  out.U8(0);     // loop start
  out.U8(0);     // loop end
  out.Zeros(3);  // panning sustain, loop start, loop end
  // Bit 0 switches the envelope on and bit 1 its sustain: points with a sustain point give 3,
  // points alone 1, no points 0.
  uint8_t volumeType = env.points.empty() ? 0 : 1;
  if (!env.points.empty() && env.sustainPoint >= 0) volumeType |= 2;
  out.U8(volumeType);
  out.U8(0);  // panning type
  out.U8(instrument.vibratoType);
  out.U8(instrument.vibratoSweep);
  out.U8(instrument.vibratoDepth);
  out.U8(instrument.vibratoRate);
  out.U16(instrument.fadeout);
  // The fields above take 241 bytes, so this adds 22 to reach the declared size, where the sample
  // header must begin. Fields added above must keep the total within 263, or the unsigned
  // subtraction wraps.
  out.Zeros(kInstrumentHeaderSize - (out.Size() - start));

  const XmSample& s = instrument.sample;
  const uint32_t frames = static_cast<uint32_t>(s.data.size());
  // A loop may end exactly at the last frame, as start 100 and length 900 do in 1000 frames, but
  // may not be empty.
  if (s.loop != XmLoop::None && (s.loopLength == 0 || s.loopStart + s.loopLength > frames)) {
    throw std::invalid_argument("sample loop outside the sample: " + s.name);
  }
  out.U32(frames * 2);  // lengths in bytes
  out.U32(s.loop == XmLoop::None ? 0 : s.loopStart * 2);
  out.U32(s.loop == XmLoop::None ? 0 : s.loopLength * 2);
  out.U8(s.volume > 64 ? 64 : s.volume);
  out.U8(static_cast<uint8_t>(s.finetune));
  out.U8(static_cast<uint8_t>(static_cast<uint8_t>(s.loop) | 0x10));  // 16-bit
  out.U8(s.panning);
  out.U8(static_cast<uint8_t>(s.relativeNote));
  out.U8(0);
  out.Text(s.name, 22);
  // Sample data is stored as differences from the previous value.
  int16_t previous = 0;
  for (int16_t v : s.data) {
    // The subtraction wraps at 16 bits and so does the reader's sum, so large jumps survive: from
    // -30000 to 30000 stores 60000, and adding that back gives 30000 again.
    out.U16(static_cast<uint16_t>(static_cast<uint16_t>(v) - static_cast<uint16_t>(previous)));
    previous = v;
  }
}

}  // namespace

// Splits the pitch distance into the nearest whole semitone and a remainder of at most half a
// semitone, which keeps finetune within -64..64. For 44100 Hz the distance is about 28.78, giving
// relative note 29 and finetune -28. The rate must be positive for the logarithm.
void TuneForRate(double sampleRate, XmSample* sample) {
  // Linear frequency table: C-4 at relative note 0 plays at 8363 Hz.
  const double semitones = 12.0 * std::log2(sampleRate / 8363.0);
  const int whole = static_cast<int>(std::lround(semitones));
  sample->relativeNote = static_cast<int8_t>(whole);
  sample->finetune = static_cast<int8_t>(std::lround((semitones - whole) * 128.0));
}

std::vector<uint8_t> WriteXm(const XmSong& song) {
  if (song.orders.empty() || song.orders.size() > 256) throw std::invalid_argument("order count");
  if (song.patterns.size() > 256) throw std::invalid_argument("pattern count");
  if (song.instruments.size() > 128) throw std::invalid_argument("instrument count");
  if (song.channels < 1 || song.channels > 32) throw std::invalid_argument("channel count");
  // As the order list is not empty, this also rejects a song without patterns.
  for (uint8_t order : song.orders) {
    if (order >= song.patterns.size()) throw std::invalid_argument("order names a missing pattern");
  }

  Out out;
  out.Text("Extended Module: ", 17);
  out.Text(song.name, 20, ' ');
  out.U8(0x1A);
  out.Text("zorvak-content", 20, ' ');
  out.U16(0x0104);
  // The size counts from this field itself: 4 bytes here, eight 16-bit fields and the 256-byte
  // order table.
  out.U32(20 + 256);
  out.U16(static_cast<uint16_t>(song.orders.size()));
  out.U16(static_cast<uint16_t>(song.restartPosition));
  out.U16(static_cast<uint16_t>(song.channels));
  out.U16(static_cast<uint16_t>(song.patterns.size()));
  out.U16(static_cast<uint16_t>(song.instruments.size()));
  out.U16(song.linearFrequencies ? 1 : 0);
  out.U16(static_cast<uint16_t>(song.speed));
  out.U16(static_cast<uint16_t>(song.tempo));
  for (size_t i = 0; i < 256; ++i) out.U8(i < song.orders.size() ? song.orders[i] : 0);

  for (const XmPattern& pattern : song.patterns) {
    // PackPattern indexes the cells unchecked, so the shape has to be verified before the call.
    if (pattern.channels != song.channels || pattern.rows < 1 || pattern.rows > 256 ||
        pattern.cells.size() != static_cast<size_t>(pattern.rows * pattern.channels)) {
      throw std::invalid_argument("pattern shape does not match the song");
    }
    const std::vector<uint8_t> packed = PackPattern(pattern);
    if (packed.size() > 0xFFFF) throw std::invalid_argument("pattern packs beyond 65535 bytes");
    // The pattern header's own length: this field 4, packing type 1, row count 2, packed size 2.
    out.U32(9);
    out.U8(0);
    out.U16(static_cast<uint16_t>(pattern.rows));
    out.U16(static_cast<uint16_t>(packed.size()));
    out.Bytes().insert(out.Bytes().end(), packed.begin(), packed.end());
  }
  for (const XmInstrument& instrument : song.instruments) WriteInstrument(out, instrument);
  // Bytes() returns a reference, so without the move the whole module would be copied.
  return std::move(out.Bytes());
}

}  // namespace content::music
