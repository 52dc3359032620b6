// A recording as a folder: one PNG per frame and the sound as one WAV.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/capture/png_file.h"
#include "platform/capture/record_sink.h"
#include "platform/capture/wav_writer.h"

namespace platform::capture {
namespace {

class FolderSink final : public RecordSink {
 public:
  FolderSink(std::filesystem::path folder, bool made) : folder_(std::move(folder)), made_(made) {}

  std::string Begin(int, int, int sampleRate) override {
    return wav_.Open((folder_ / "audio.wav").string(), sampleRate);
  }

  std::string WriteFrame(const RgbImage& image) override {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06llu.png",
                  static_cast<unsigned long long>(frames_++));
    // Written under a temporary name and renamed once whole: a full disk or a killed run leaves
    // only complete frames behind.
    const std::string path = (folder_ / name).string();
    const std::string partial = path + ".part";
    std::string error = WritePng(partial, image);
    if (error.empty() && std::rename(partial.c_str(), path.c_str()) != 0) {
      error = path + ": cannot rename the finished frame: " + std::strerror(errno);
    }
    if (!error.empty()) std::remove(partial.c_str());
    return error;
  }

  std::string WriteAudio(const int16_t* interleavedStereo, size_t frames) override {
    return wav_.Write(interleavedStereo, frames);
  }

  std::string Finish() override {
    // A folder made for a recording that never began goes again (it is empty, or this fails).
    if (frames_ == 0 && made_) {
      std::error_code ignored;
      std::filesystem::remove(folder_, ignored);
    }
    return wav_.Close();
  }

 private:
  std::filesystem::path folder_;
  WavWriter wav_;
  uint64_t frames_ = 0;
  bool made_;
};

}  // namespace

std::unique_ptr<RecordSink> OpenFolderSink(const std::string& folder, std::string& error) {
  std::error_code code;
  const bool made = std::filesystem::create_directories(folder, code);
  // The checks that report their faults: a path that cannot be looked at (no permission, a
  // symlink loop, a name too long) is refused like one that cannot be made.
  std::error_code checked;
  if (!std::filesystem::is_directory(folder, checked)) {
    const std::error_code& why = code ? code : checked;
    error = "cannot record to " + folder + ": not a folder that can be created (" +
            (why ? why.message() : std::string("a file of that name exists")) + ")";
    return nullptr;
  }
  // Frames of an earlier recording would lie beside the new ones as if they were one; nothing of
  // the user's is removed, so the folder is refused.
  for (const auto& entry : std::filesystem::directory_iterator(folder, checked)) {
    const std::string name = entry.path().filename().string();
    if (name == "audio.wav" || (name.rfind("frame-", 0) == 0 && name.find(".png") != name.npos)) {
      error = "cannot record to " + folder + ": it already holds a recording (" + name +
              "); choose an empty or new folder, or remove its frames";
      return nullptr;
    }
  }
  if (checked) {
    error = "cannot record to " + folder + ": " + checked.message();
    return nullptr;
  }
  return std::make_unique<FolderSink>(folder, made);
}

}  // namespace platform::capture
