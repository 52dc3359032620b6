// The listener's own volume and mute: a gain on what the output device plays, beside the demo's
// volume (which its fades move) and never in what is recorded.
#include <algorithm>
#include <atomic>

#include "platform/sound/midas.h"
#include "platform/sound/sound.h"

namespace platform::sound {
namespace {

constexpr int kStepPercent = 10;
std::atomic<int> volumePercent{100};
std::atomic<bool> muted{false};

}  // namespace

void ToggleMute() { muted.store(!muted.load()); }
bool Muted() { return muted.load(); }
int ListenerVolume() { return volumePercent.load(); }

void StepListenerVolume(int steps) {
  const int wanted = std::clamp(volumePercent.load() + steps * kStepPercent, 0, 100);
  volumePercent.store(wanted);
  // Turning it up is also a way out of mute.
  if (steps > 0) muted.store(false);
}

void ApplyListenerGain(int16_t* samples, size_t count) {
  if (muted.load()) {
    std::fill(samples, samples + count, int16_t{0});
    return;
  }
  const int percent = volumePercent.load();
  if (percent >= 100) return;
  // The square of the step keeps equal steps sounding about equally far apart.
  const int gain = percent * percent * 65536 / 10000;
  for (size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<int16_t>((samples[i] * gain) >> 16);
  }
}

}  // namespace platform::sound
