/*
 * Holds the one display in use, choosing a built-in one the first time it is asked for.
 */
#include "platform/d3d/display.h"

#include <cstdio>

#include "platform/d3d/sdl_display.h"
#include "platform/options.h"
#include "platform/win32/sdl_video.h"

namespace platform::display {
namespace {

std::unique_ptr<Display>& Current() {
  static std::unique_ptr<Display> display;
  return display;
}

std::unique_ptr<Display> BuiltIn() {
  if (!platform::GetOptions().headless && platform::DisplayAvailable() &&
      platform::win32::detail::EnsureVideo()) {
    return std::make_unique<platform::d3d::SdlDisplay>();
  }
  return std::make_unique<platform::d3d::HeadlessDisplay>();
}

}  // namespace

Display& GetDisplay() {
  std::unique_ptr<Display>& display = Current();
  // The choice is made again whenever the slot is empty, so SetDisplay(nullptr) takes effect here;
  // replacing a display destroys the old one, and references to it end there.
  if (!display) display = BuiltIn();
  return *display;
}

void SetDisplay(std::unique_ptr<Display> display) { Current() = std::move(display); }

}  // namespace platform::display
