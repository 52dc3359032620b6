// The sound set-up dialog that MIDASconfig shows: mixing rate, buffer length and output device.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/win32.h"

namespace platform::sound {

constexpr int kSoundConfigDialogId = 9001;
constexpr int kSoundConfigRateList = 9002;
constexpr int kSoundConfigBufferList = 9003;
constexpr int kSoundConfigDeviceList = 9004;
constexpr const char* kDefaultDeviceLabel = "Default";

// What the dialog offers and which entry of each list is selected.
struct SoundConfigChoices {
  std::vector<DWORD> rates;  // Hz
  std::vector<DWORD> buffersMs;
  std::vector<std::string> devices;  // devices[0] is the system's default
  size_t rate = 0, buffer = 0, device = 0;
};

// The standard lists, with the current values added (in order) where they are not among them, and
// the current values selected.
SoundConfigChoices MakeSoundConfigChoices(DWORD currentRate, DWORD currentBufferMs,
                                          const std::vector<std::string>& outputDevices,
                                          const std::string& currentDevice);
std::string RateLabel(DWORD rate);
std::string BufferLabel(DWORD bufferMs);

// Makes the selection the library's settings (what MIDASgetOption and MIDASinit then use).
void ApplySoundConfigChoices(const SoundConfigChoices& choices);

}  // namespace platform::sound
