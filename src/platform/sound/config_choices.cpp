/*
 * Builds the lists the sound set-up dialog offers and writes the picked entries back as settings.
 * A selection is an index into its list, so a current value missing from the standard ones is
 * inserted before it is selected. Device entry 0 stands for the system's default, which the
 * settings hold as an empty name, and both directions translate between the two.
 */
#include <algorithm>
#include <type_traits>

#include "platform/sound/config_dialog.h"
#include "platform/sound/midas.h"
#include "platform/sound/output_device.h"

namespace platform::sound {
namespace {

template <typename T>
size_t IndexOrAppend(std::vector<T>& list, const T& value) {
  auto it = std::find(list.begin(), list.end(), value);
  if (it != list.end()) return static_cast<size_t>(it - list.begin());
  // Keep numeric lists sorted so an odd value sits where a reader looks for it.
  if constexpr (std::is_arithmetic_v<T>) {
    // Needs the list in ascending order: 32000 among 22050, 44100 and 48000 goes in at index 1.
    it = std::lower_bound(list.begin(), list.end(), value);
    const size_t index = static_cast<size_t>(it - list.begin());
    list.insert(it, value);
    return index;
  } else {
    list.push_back(value);
    return list.size() - 1;
  }
}

}  // namespace

SoundConfigChoices MakeSoundConfigChoices(DWORD currentRate, DWORD currentBufferMs,
                                          const std::vector<std::string>& outputDevices,
                                          const std::string& currentDevice) {
  SoundConfigChoices c;
  c.rates = {22050, 44100, 48000};
  c.buffersMs = {20, 40, 60, 100, 200};
  c.devices.push_back(kDefaultDeviceLabel);
  for (const std::string& name : outputDevices) {
    if (name != kDefaultDeviceLabel) c.devices.push_back(name);
  }
  c.rate = IndexOrAppend(c.rates, currentRate);
  c.buffer = IndexOrAppend(c.buffersMs, currentBufferMs);
  // A device named in the settings but not listed now goes in at the end, so OK without a new pick
  // keeps it.
  c.device = currentDevice.empty() ? 0 : IndexOrAppend(c.devices, currentDevice);
  return c;
}

std::string RateLabel(DWORD rate) { return std::to_string(rate) + " Hz"; }
std::string BufferLabel(DWORD bufferMs) { return std::to_string(bufferMs) + " ms"; }

void ApplySoundConfigChoices(const SoundConfigChoices& c) {
  // An index outside its list leaves that setting as it was.
  if (c.rate < c.rates.size()) MIDASsetOption(MIDAS_OPTION_MIXRATE, c.rates[c.rate]);
  if (c.buffer < c.buffersMs.size()) MIDASsetOption(MIDAS_OPTION_MIXBUFLEN, c.buffersMs[c.buffer]);
  if (c.device < c.devices.size()) SetOutputDeviceName(c.device == 0 ? "" : c.devices[c.device]);
}

}  // namespace platform::sound
