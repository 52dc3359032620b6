// A display with the modes, desktop and device kinds a test asks for, and set-up steps it refuses.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/d3d/display.h"

class FakeDisplay : public platform::display::Display {
 public:
  std::vector<platform::display::ModeInfo> modes;
  platform::display::ModeInfo desktop{1024, 768, 32, 60};
  bool hardware = true;
  std::set<std::string> refused;

  std::vector<platform::display::ModeInfo> Modes() override { return modes; }
  platform::display::ModeInfo DesktopMode() override { return desktop; }
  bool HasHardwareDevice() override { return hardware; }
  void Present(HWND, const platform::display::Frame&, bool) override {}
  bool Refuses(const std::string& step) override { return refused.count(step) != 0; }

  // Installs a fake and returns it; the display layer owns it.
  static FakeDisplay& Install(std::vector<platform::display::ModeInfo> modes) {
    auto display = std::make_unique<FakeDisplay>();
    display->modes = std::move(modes);
    FakeDisplay& ref = *display;
    platform::display::SetDisplay(std::move(display));
    return ref;
  }
};
