/*
 * Lists SDL's playback devices, and opens or closes one for 16-bit stereo. Listing and opening
 * both start SDL's reference-counted audio subsystem; listing and a failed open release it
 * themselves, while a successful open leaves that to CloseOutputDevice. The rate and buffer asked
 * for are only a wish, so the caller has to work with the obtained values.
 */
#include "platform/sound/output_device.h"

#include <cmath>
#include <cstdio>

namespace platform::sound {

int BufferFramesFor(int rate, int bufferMs) {
  const double frames = static_cast<double>(rate) * bufferMs / 1000.0;
  // Doubles while the next power is nearer: 44100 Hz and 50 ms make 2205 frames, and 2048 is
  // nearer to that than 4096. The cap of 32768 keeps the result within SDL's 16-bit sample count.
  int power = 64;
  while (power < 32768 && std::abs(power * 2 - frames) < std::abs(power - frames)) power *= 2;
  return power;
}

std::vector<std::string> ListOutputDevices() {
  std::vector<std::string> names;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return names;
  const int count = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 0);
    if (name != nullptr) names.emplace_back(name);
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return names;
}

SDL_AudioDeviceID OpenOutputDevice(const std::string& name, int rate, int bufferMs,
                                   SDL_AudioCallback callback, int* obtainedRate,
                                   int* obtainedFrames) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "sound: no audio output: %s\n", SDL_GetError());
    return 0;
  }
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(BufferFramesFor(rate, bufferMs));
  want.callback = callback;
  SDL_AudioSpec have{};
  // Rates like 44099 Hz are rare in hardware: take the device's own rate and mix at it. The buffer
  // is the device's to choose too; what it grants is the real latency.
  constexpr int kAllowed = SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE;
  SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 0, &want, &have, kAllowed);
  // Only a named device gets a second attempt, since an empty name has already asked for the
  // default.
  if (device == 0 && !name.empty()) {
    std::fprintf(stderr, "sound: cannot open \"%s\" (%s); using the default output\n", name.c_str(),
                 SDL_GetError());
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, kAllowed);
  }
  if (device == 0) {
    std::fprintf(stderr, "sound: cannot open the audio output: %s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
  }
  *obtainedRate = have.freq;
  *obtainedFrames = have.samples;
  return device;
}

// Call it once for each successful open, to balance the subsystem start made there.
void CloseOutputDevice(SDL_AudioDeviceID device) {
  SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace platform::sound
