// Every sequencing command, from the music, the event script or the keyboard, goes through
// DispatchCommand. Below 32 they switch the effect, 32 to 59 drive the global ramps and the music
// fade-out, 64 and above go to the current effect.
//
// DispatchCommand may run on the timer thread; it only hands the command over. The main thread
// applies handed-over commands in arrival order at the start of each frame
// (ApplyHandedOverCommands), so ramps and effects are only ever touched by the thread that draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class CommandSource { kMusic, kScript, kKey };
const char* CommandSourceName(CommandSource source);

struct Ramp {
  int32_t active;
  float value;
  float step;
};

extern Ramp fadeRamp;
extern Ramp flashRamp;
extern Ramp musicRamp;
extern Ramp zoomRamp;
extern Ramp stretchRamp;

void DispatchCommand(uint32_t command, uint32_t position, uint32_t row,
                     CommandSource source = CommandSource::kMusic);
// Watching one effect: its switch command, applied before the first frame.
void DispatchSoloEffect(uint32_t effect);
void ApplyHandedOverCommands();
// Applies one command at once; the main thread's half of DispatchCommand.
void ApplyCommand(uint32_t command);
void UpdateGlobalFades();
// The ramp as a frame between two animation steps shows it: its value part of the way from the
// step before (FrameAlpha), while it ran at both steps; a ramp a command set or restarted since
// shows as set.
Ramp ShownRamp(const Ramp& ramp);

// The last commands dispatched, oldest first, with the clock when each came and where from.
struct DispatchedCommand {
  uint32_t clockMs;
  CommandSource source;
  uint32_t command;
};
constexpr size_t kRecentCommandCount = 5;
std::vector<DispatchedCommand> RecentCommands();
// The commands handed over and not yet applied, in arrival order.
std::vector<uint32_t> WaitingCommands();
// Back to the start-of-run state (tests).
void ResetSequencer();
