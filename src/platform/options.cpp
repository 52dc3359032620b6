#include "platform/options.h"

#include <cstdlib>

namespace platform {

std::optional<DeviceChoice> DeviceChoiceNamed(std::string_view name) {
  if (name == "software") return DeviceChoice::kSoftware;
  if (name == "hardware") return DeviceChoice::kHardware;
  return std::nullopt;
}

Options& GetOptions() {
  static Options options;
  return options;
}

bool DisplayAvailable() {
#ifdef __EMSCRIPTEN__
  return true;  // the page is the display
#endif
  // A driver named explicitly (the dummy one in tests, say) counts as a display.
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && *driver != '\0') return true;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace platform
