// Where a recording goes: a folder of PNG frames with a WAV, or a video through ffmpeg.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/capture/frame_pixels.h"

namespace platform::capture {

class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // Called once, with the first frame's size and the sound's rate. Each call returns an error
  // text, empty on success; after an error the session calls only Finish.
  virtual std::string Begin(int width, int height, int sampleRate) = 0;
  virtual std::string WriteFrame(const RgbImage& image) = 0;
  virtual std::string WriteAudio(const int16_t* interleavedStereo, size_t frames) = 0;
  // Flushes and closes everything; safe to call more than once.
  virtual std::string Finish() = 0;
};

// frame-000000.png, frame-000001.png, ... and audio.wav in `folder`, created if missing.
// Returns null with `error` set when the folder cannot be made.
std::unique_ptr<RecordSink> OpenFolderSink(const std::string& folder, std::string& error);

// Whether the path names a video file (.mp4 or .mkv, any case) rather than a folder.
bool IsVideoPath(const std::string& path);

// An ffmpeg child encoding H.264 (yuv420p) and AAC into `path` at `fps`; ffmpeg starts with the
// first frame. Returns null with `error` set when no ffmpeg is on PATH.
std::unique_ptr<RecordSink> OpenVideoSink(const std::string& path, int fps, std::string& error);

// The ffmpeg executable on PATH, or empty.
std::string FindOnPath(const std::string& program);

}  // namespace platform::capture
