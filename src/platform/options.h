// What the command line asked of the platform: automation, capture and debugging beyond the
// configuration dialog. Filled by the entry point before the demo starts, read-only afterwards.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Which device --device asks for; by default the run decides (see d3d/backend.h).
enum class DeviceChoice { kDefault, kSoftware, kHardware };

// The choice --device NAME names ("software", "hardware"), or none.
std::optional<DeviceChoice> DeviceChoiceNamed(std::string_view name);

struct Options {
  bool headless = false;   // no window, no sound device, virtual time
  std::string recordPath;  // non-empty: headless and write every frame and the sound
  int fps = 60;            // frames per second of virtual time
  double seconds = -1.0;   // stop after this many seconds (negative: run to the end)
  double startAt = 0.0;    // run this many seconds unseen first
  // Record only these stretches (start, end in seconds, ascending and apart); empty: all.
  std::vector<std::pair<double, double>> ranges;
  bool haveMode = false;  // answer the configuration dialog with this mode
  unsigned modeWidth = 0, modeHeight = 0, modeBits = 0;
  bool windowed = false;     // tick the hidden "windowed" box
  bool script = false;       // tick the hidden "script" box
  int effect = -1;           // watch this one effect
  bool logCommands = false;  // one line per dispatched command on standard output
  int traceFrame = -1;       // write every device call of this frame
  std::string traceFile;
  int threads = 0;        // the software device's workers (0: one per core)
  bool stats = false;     // frame statistics per effect at exit
  std::string statsFile;  // non-empty: as CSV to this file
  DeviceChoice device = DeviceChoice::kDefault;
  bool vsync = true;  // shown runs: presents wait for the display's refresh
  std::string motion = "smooth";  // "smooth" or "steps": how frames show the animation steps
};

Options& GetOptions();

// True when no window can be shown (no DISPLAY/WAYLAND_DISPLAY) and SDL is not told to use a
// driver of its own.
bool DisplayAvailable();

}  // namespace platform
