// Which presented frames count. The display's set-up presents come before any scene; the first
// frame shown after the device's first BeginScene (the loading screen) is frame 0, and every frame
// shown after it is the next one.
#pragma once

#include <cstdint>
#include <optional>

namespace platform::capture {

class FrameCounter {
 public:
  void OnBeginScene() { sceneSeen_ = true; }
  // A frame was shown: its number, or nothing for a set-up present.
  std::optional<uint64_t> OnPresent() {
    if (!sceneSeen_) return std::nullopt;
    return counted_++;
  }
  // The number the next counted frame gets.
  uint64_t NextFrame() const { return counted_; }
  // Whether the next present may be that frame: always once a scene began; before that, a present
  // may still turn out to be a set-up one.
  bool SceneSeen() const { return sceneSeen_; }

 private:
  bool sceneSeen_ = false;
  uint64_t counted_ = 0;
};

}  // namespace platform::capture
