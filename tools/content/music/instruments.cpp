/*
 * Computes every waveform as doubles, scales it to 16-bit samples and wraps it in an XM instrument
 * with its volume, panning and tuning. Drum and Tonal are the two ways in: drums play once at a
 * fixed rate, while tonal waves from LoopWave repeat in full and are tuned by their cycle length.
 * BuildInstruments then adds envelopes, fadeouts and vibrato to the tonal ones. Its order of
 * push_back calls must match the Instrument enum, since the patterns refer to instruments by
 * position, counted from 1.
 */
#include "content/music/instruments.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace content::music {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDrumRate = 44100.0;
constexpr double kMiddleC = 261.6255653005986;
constexpr int kCycleFrames = 256;  // one cycle of a tonal loop at C-4

// Our own generator (xorshift32), so the noise is the same on every machine.
class Noise {
 public:
  // A zero state would stay zero for ever, as shifts and xors cannot leave it.
  explicit Noise(uint32_t seed) : state_(seed ? seed : 1) {}
  double Next() {  // -1 .. 1
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_;
};

std::vector<int16_t> ToPcm(const std::vector<double>& wave, double peak) {
  // The small floor keeps a silent wave from dividing by zero. Since the loudest sample is scaled
  // to the peak (0.95 gives 31129), only the balance inside a wave matters; loudness between
  // instruments comes from their volumes.
  double maxAbs = 1e-9;
  for (double v : wave) maxAbs = std::max(maxAbs, std::abs(v));
  std::vector<int16_t> pcm(wave.size());
  for (size_t i = 0; i < wave.size(); ++i) {
    pcm[i] = static_cast<int16_t>(std::lround(wave[i] / maxAbs * peak * 32767.0));
  }
  return pcm;
}

XmInstrument Drum(const char* name, std::vector<double> wave, uint8_t volume, uint8_t panning) {
  XmInstrument instrument;
  instrument.name = name;
  instrument.sample.name = name;
  instrument.sample.data = ToPcm(wave, 0.95);
  instrument.sample.volume = volume;
  instrument.sample.panning = panning;
  TuneForRate(kDrumRate, &instrument.sample);
  return instrument;
}

std::vector<double> KickWave() {
  const size_t n = static_cast<size_t>(kDrumRate * 0.42);
  std::vector<double> w(n);
  double phase = 0.0;
  Noise noise(0x4B1C);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kDrumRate;
    const double freq = 44.0 + 120.0 * std::exp(-t / 0.03);
    // The pitch falls from 164 Hz towards 44 Hz, so the phase is summed step by step; sin(2 * pi *
    // freq * t) with a changing freq would give a different sweep.
    phase += 2.0 * kPi * freq / kDrumRate;
    const double body = std::sin(phase) * std::exp(-t / 0.2);
    const double click = noise.Next() * std::exp(-t / 0.002) * 0.3;
    // Tanh rounds off the peaks instead of cutting them, which adds overtones to the body.
    w[i] = std::tanh(1.8 * (body + click));
  }
  return w;
}

std::vector<double> SnareWave() {
  const size_t n = static_cast<size_t>(kDrumRate * 0.3);
  std::vector<double> w(n);
  Noise noise(0x5A4E);
  double low = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kDrumRate;
    const double raw = noise.Next();
    low += 0.35 * (raw - low);  // soften the very top of the noise
    const double tone = std::sin(2.0 * kPi * 190.0 * t) * std::exp(-t / 0.04);
    w[i] = 0.75 * low * std::exp(-t / 0.075) + 0.55 * tone;
  }
  return w;
}

// The decay is the time in which the level falls to 37 percent. The closed hat lasts five of these
// and the open hat four, so they end at under 1 and 2 percent, too low for a loud click.
std::vector<double> HatWave(double seconds, double decay, uint32_t seed) {
  const size_t n = static_cast<size_t>(kDrumRate * seconds);
  std::vector<double> w(n);
  Noise noise(seed);
  double previous = 0.0;
  // Metallic partials over high-passed noise.
  const double partials[] = {3140.0, 4410.0, 5870.0, 7320.0, 8650.0};
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kDrumRate;
    const double raw = noise.Next();
    // The difference of neighbouring samples cancels slow changes and keeps the top of the noise.
    const double high = raw - previous;
    previous = raw;
    double metal = 0.0;
    // The sign of each sine makes a square wave; five at 0.2 stay within -1 to 1.
    for (double f : partials) metal += std::sin(2.0 * kPi * f * t) > 0.0 ? 0.2 : -0.2;
    w[i] = (0.7 * high + 0.3 * metal * 0.5) * std::exp(-t / decay);
  }
  return w;
}

// A seamless loop of `cycles` cycles of each voice; voices with neighbouring cycle counts beat
// slowly against each other, which gives the chorus of a pad.
std::vector<double> LoopWave(int cycles, const std::vector<int>& voiceCycles,
                             const std::function<double(int harmonic)>& amplitude, int harmonics) {
  // The length holds a whole number of cycles of every voice, so the end joins the start. The
  // pad's 128 cycles take 32768 frames, 0.49 s at C-4, in which neighbouring voices drift by one
  // cycle: they beat about twice a second.
  const size_t n = static_cast<size_t>(kCycleFrames) * static_cast<size_t>(cycles);
  std::vector<double> w(n, 0.0);
  for (int voiceCycle : voiceCycles) {
    const double voicePhase = 0.37 * voiceCycle;  // keeps the voices from starting in step
    for (int h = 1; h <= harmonics; ++h) {
      const double a = amplitude(h);
      if (a == 0.0) continue;
      for (size_t i = 0; i < n; ++i) {
        const double x =
            2.0 * kPi * voiceCycle * h * static_cast<double>(i) / static_cast<double>(n);
        // Multiplying the phase by h shifts the whole voice in time and keeps the shape of its
        // wave.
        w[i] += a * std::sin(x + voicePhase * h);
      }
    }
  }
  return w;
}

XmInstrument Tonal(const char* name, std::vector<double> wave, uint8_t volume, uint8_t panning) {
  XmInstrument instrument;
  instrument.name = name;
  XmSample& s = instrument.sample;
  s.name = name;
  s.data = ToPcm(wave, 0.9);
  s.loop = XmLoop::Forward;
  s.loopStart = 0;
  s.loopLength = static_cast<uint32_t>(s.data.size());
  s.volume = volume;
  s.panning = panning;
  // Every cycle at C-4 spans kCycleFrames frames.
  TuneForRate(kMiddleC * kCycleFrames, &s);
  return instrument;
}

}  // namespace

std::vector<XmInstrument> BuildInstruments() {
  std::vector<XmInstrument> list;
  // The last two numbers are volume, up to 64, and panning, where 128 is the centre: the snare
  // sits slightly left, the hats right.
  list.push_back(Drum("kick", KickWave(), 64, 128));
  list.push_back(Drum("snare", SnareWave(), 50, 118));
  list.push_back(Drum("closed hat", HatWave(0.09, 0.018, 0x4A7), 30, 160));
  list.push_back(Drum("open hat", HatWave(0.4, 0.1, 0x0BE4), 24, 168));

  // Bass: a warm saw with a sub an octave down, plucked by its envelope.
  XmInstrument bass =
      Tonal("bass",
            LoopWave(
                2, {2, 1}, [](int h) { return (h % 2 == 0 ? 0.6 : 1.0) / std::pow(h, 1.4); }, 24),
            48, 128);
  // Points are {tick, level}. The sustain index counts from 0, so a held note rests at 26 until
  // its key-off, when the fadeout takes it down.
  bass.volumeEnvelope.points = {{0, 64}, {3, 52}, {12, 34}, {40, 26}};
  bass.volumeEnvelope.sustainPoint = 3;
  bass.fadeout = 2048;
  list.push_back(bass);

  // Pad: three detuned saws, slow attack, long release.
  XmInstrument pad =
      Tonal("pad",
            LoopWave(
                128, {128, 129, 127}, [](int h) { return 1.0 / std::pow(h, 1.25); }, 20),
            22, 128);
  pad.volumeEnvelope.points = {{0, 0}, {10, 48}, {24, 64}, {60, 52}};
  pad.volumeEnvelope.sustainPoint = 3;
  // A smaller fadeout is a longer release: the pad takes 6.4 times as long as the bass.
  pad.fadeout = 320;
  list.push_back(pad);

  // Lead: a hollow square with a touch of delayed vibrato.
  XmInstrument lead =
      Tonal("lead",
            LoopWave(
                1, {1}, [](int h) { return h % 2 == 1 ? 1.0 / std::pow(h, 1.1) : 0.08 / h; }, 18),
            34, 128);
  lead.volumeEnvelope.points = {{0, 0}, {2, 64}, {10, 46}, {30, 40}};
  lead.volumeEnvelope.sustainPoint = 3;
  lead.fadeout = 900;
  lead.vibratoType = 0;
  // The vibrato grows in over 40 ticks, nearly seven rows at the song's speed of 6, so short notes
  // hardly show it.
  lead.vibratoSweep = 40;
  lead.vibratoDepth = 3;
  lead.vibratoRate = 10;
  list.push_back(lead);

  // Pluck: a bright triangle-ish tone that dies away, for arpeggios.
  XmInstrument pluck =
      Tonal("pluck",
            LoopWave(
                1, {1}, [](int h) { return h % 2 == 1 ? 1.0 / (h * std::sqrt(h)) : 0.0; }, 15),
            28, 80);
  // The envelope ends at zero on tick 30, five rows at the song's speed.
  pluck.volumeEnvelope.points = {{0, 64}, {4, 30}, {14, 10}, {30, 0}};
  pluck.fadeout = 4000;
  list.push_back(pluck);
  return list;
}

}  // namespace content::music
