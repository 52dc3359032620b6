// Capture: recording every frame and the sound (--record), and the trace of one frame
// (--trace-frame). Both count frames the same way: the first frame shown after the device's first
// BeginScene (the loading screen) is frame 0.
#pragma once

#include <string>

#include "platform/d3d/d3d.h"
#include "platform/options.h"

namespace platform::capture {

// With options.recordPath set: a path ending in .mp4 or .mkv is encoded by an ffmpeg child,
// any other path is a folder (created if missing) of frame-NNNNNN.png and audio.wav. Frames and
// sound before options.startAt seconds of virtual time are not written. Call before the display
// is set up. Returns an error text (the program then ends with exit code 1), empty on success.
// Also ends the recording at exit; a recording that fails on the way prints why and ends the
// process with exit code 1.
std::string StartRecording(const Options& options);
// Flushes and closes the recording (waits for ffmpeg). Safe to call more than once, from an
// atexit handler or a static destructor. Returns an error text, empty on success.
std::string StopRecording();

// With options.traceFrame >= 0: writes the trace of that frame to options.traceFile. Call before
// the device is created. Returns an error text, empty on success.
std::string StartFrameTrace(const Options& options);
// The device whose buffers and states the traced frame begins with.
void SetTracedDevice(IDirect3DDevice3* device);

}  // namespace platform::capture
