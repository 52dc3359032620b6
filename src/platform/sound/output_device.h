// The SDL2 audio output behind the sound library: opening the device the set-up dialog chose, at
// the mixing rate, 16-bit stereo, with a buffer of about the chosen length.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

namespace platform::sound {

// Output devices SDL knows, by name (the audio subsystem is started for the question if needed).
std::vector<std::string> ListOutputDevices();

// The device chosen in the set-up dialog; empty for the system's default.
std::string OutputDeviceName();
void SetOutputDeviceName(const std::string& name);

// Opens the device paused, with callback as its playback thread. The device may change the rate
// and the buffer: *obtainedRate is the rate to mix at, *obtainedFrames the frames of the buffer it
// granted. Returns 0 (with a line on standard error) on failure.
SDL_AudioDeviceID OpenOutputDevice(const std::string& name, int rate, int bufferMs,
                                   SDL_AudioCallback callback, int* obtainedRate,
                                   int* obtainedFrames);
// Waits for a callback under way, closes the device and releases the audio subsystem.
void CloseOutputDevice(SDL_AudioDeviceID device);

// Frames of a device buffer of about bufferMs at rate: the nearest power of two, which every SDL
// backend accepts.
int BufferFramesFor(int rate, int bufferMs);

}  // namespace platform::sound
