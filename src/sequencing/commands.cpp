/*
 * Queues sequencing commands under a mutex and later turns them into effect switches, ramp changes
 * or calls on the current effect. DispatchCommand appends to the queue, and
 * ApplyHandedOverCommands empties it through ApplyCommand. UpdateGlobalFades moves the ramps one
 * animation step and keeps their previous state in rampsBefore, from which ShownRamp blends the
 * value for a frame between steps. The ramps and rampsBefore have no lock, so they must stay with
 * the thread that applies the commands.
 */
#include "sequencing/commands.h"

#include <cstdio>
#include <iterator>
#include <mutex>
#include <vector>

#include "platform/sound/midas.h"
#include "platform/win32/win32.h"
#include "sequencing/demo_state.h"
#include "sequencing/effect.h"
#include "sequencing/motion.h"
#include "sequencing/sequencer.h"

std::atomic<uint32_t> currentEffect{0};
std::atomic<uint32_t> pendingActivations{0};
// Starts at 1, so one tick is already owed before TickTimerProc adds its first.
std::atomic<uint32_t> tickPending{1};
SequencerSettings sequencerSettings;

Ramp fadeRamp = {0, 0.0f, 0.0f};
Ramp flashRamp = {0, 0.0f, 0.0f};
Ramp musicRamp = {0, 0.0f, 0.0f};
Ramp zoomRamp = {0, 0.0f, 0.0f};
Ramp stretchRamp = {0, 0.0f, 0.0f};

namespace {

// Guards both vectors below.
std::mutex handOverMutex;
std::vector<uint32_t> handedOver;
std::vector<DispatchedCommand> recent;  // under handOverMutex

}  // namespace

const char* CommandSourceName(CommandSource source) {
  switch (source) {
    case CommandSource::kMusic:
      return "music";
    case CommandSource::kScript:
      return "script";
    case CommandSource::kKey:
      return "key";
  }
  return "music";
}

namespace {

void HandOver(uint32_t command) {
  std::lock_guard lock(handOverMutex);
  handedOver.push_back(command);
}

void Remember(uint32_t clockMs, CommandSource source, uint32_t command) {
  std::lock_guard lock(handOverMutex);
  // With five entries held, the sixth pushes out the first, which keeps the list oldest first.
  if (recent.size() == kRecentCommandCount) recent.erase(recent.begin());
  recent.push_back(DispatchedCommand{clockMs, source, command});
}

// Each ramp as it was before the last animation step, in the order of kRamps.
Ramp* const kRamps[] = {&fadeRamp, &flashRamp, &musicRamp, &zoomRamp, &stretchRamp};
constexpr size_t kRampCount = std::size(kRamps);
Ramp rampsBefore[kRampCount] = {};

// Finds the saved state by address, so callers must pass the global ramp itself; a copy would get
// the unrelated fallback entry.
Ramp& BeforeOf(const Ramp& ramp) {
  for (size_t i = 0; i < kRampCount; ++i) {
    if (kRamps[i] == &ramp) return rampsBefore[i];
  }
  static Ramp none = {};
  return none;
}

// A command's ramp shows as the command left it until the next step.
void Cut(const Ramp& ramp) { BeforeOf(ramp) = ramp; }

// Cut comes last because it copies the finished ramp.
void StartRamp(Ramp& ramp, float value, float step) {
  ramp.active = 1;
  ramp.value = value;
  ramp.step = step;
  Cut(ramp);
}

// The step sets the length in animation steps: 0.05 crosses the range from 0 to 1 in about 20,
// 0.02 in about 50.
void ApplyRampCommand(uint32_t command) {
  switch (command) {
    case 32:
      StartRamp(fadeRamp, 0.0f, 0.05f);
      break;
    case 33:
      StartRamp(fadeRamp, 1.0f, -0.05f);
      break;
    case 34:
      StartRamp(fadeRamp, 0.0f, 0.02f);
      break;
    case 35:
      StartRamp(fadeRamp, 1.0f, -0.02f);
      break;
    case 36:
      StartRamp(fadeRamp, 0.0f, 0.1f);
      break;
    case 37:
      StartRamp(fadeRamp, 1.0f, -0.1f);
      break;
    case 38:
      StartRamp(flashRamp, 0.0f, 0.06f);
      break;
    case 39:
      StartRamp(flashRamp, 1.0f, -0.06f);
      break;
    case 40:
      StartRamp(flashRamp, 0.0f, 0.04f);
      break;
    case 41:
      StartRamp(flashRamp, 1.0f, -0.04f);
      break;
    case 42:
      StartRamp(flashRamp, 0.0f, 0.02f);
      break;
    case 43:
      StartRamp(flashRamp, 1.0f, -0.02f);
      break;
    // The step is positive because UpdateGlobalFades subtracts it; 0.017 takes 1.0 below zero in
    // 59 steps.
    case 55:
      // The fade-out cannot be restarted: it keeps its pace to the end.
      if (musicRamp.active == 0) StartRamp(musicRamp, 1.0f, 0.017f);
      break;
    case 56:
      StartRamp(zoomRamp, 1.0f, -0.04f);
      break;
    case 57:
      // The value is left alone, so the zoom is released from wherever command 56 has brought it.
      zoomRamp.active = 1;
      zoomRamp.step = 0.04f;
      Cut(zoomRamp);
      break;
    case 58:
      StartRamp(stretchRamp, 1.0f, -0.04f);
      break;
    case 59:
      // A widening still under way slows down from where it is, as the zoom's release does; a
      // jump to the fastest rate would smear every row into one colour before the picture
      // comes back. With no widening running it starts from the fastest rate.
      if (stretchRamp.active != 0) {
        stretchRamp.step = 0.04f;
        Cut(stretchRamp);
      } else {
        StartRamp(stretchRamp, 0.1f, 0.04f);
      }
      break;
    default:
      break;  // 44 to 54 and 60 to 63 do nothing
  }
}

}  // namespace

void DispatchCommand(uint32_t command, uint32_t position, uint32_t row, CommandSource source) {
  (void)position;
  (void)row;
  // Watching one effect: switches and global ramps from the music or the script are ignored; the
  // keyboard's fade-out still ends the run.
  if (sequencerSettings.soloEffect >= 0 && command < 64 && source != CommandSource::kKey) return;
  const uint32_t now = GetTickCount();
  if (sequencerSettings.logCommands) {
    std::printf("%u %s %u\n", static_cast<unsigned>(now), CommandSourceName(source),
                static_cast<unsigned>(command));
    std::fflush(stdout);
  }
  Remember(now, source, command);
  HandOver(command);
}

// Skips DispatchCommand, whose solo filter would drop an effect switch. The command is therefore
// neither logged nor remembered.
void DispatchSoloEffect(uint32_t effect) { HandOver(effect); }

void ApplyHandedOverCommands() {
  std::vector<uint32_t> commands;
  {
    std::lock_guard lock(handOverMutex);
    // Swapping keeps the lock short. Commands run without the mutex, so one that dispatches
    // another does not deadlock; the new one waits for the next call.
    commands.swap(handedOver);
  }
  for (uint32_t command : commands) ApplyCommand(command);
}

void ApplyCommand(uint32_t command) {
  if (command < 32) {
    // A switch to a number outside the table is ignored.
    if (command < effectTable.count) {
      // The effect is stored before the counters rise, so a thread that sees a new activation also
      // sees which effect it is for.
      currentEffect.store(command);
      pendingActivations.fetch_add(1);
      tickPending.fetch_add(1);
    }
    return;
  }
  if (command < 64) {
    ApplyRampCommand(command);
    return;
  }
  // Switches are checked against the table's count, and the null test covers a slot that has not
  // been filled.
  Effect* effect = effectTable.effects[currentEffect.load()];
  if (effect != nullptr) effect->OnCommand(static_cast<int>(command));
}

void UpdateGlobalFades() {
  // Must come before any ramp moves, or ShownRamp would have no earlier value to blend from.
  for (size_t i = 0; i < kRampCount; ++i) rampsBefore[i] = *kRamps[i];
  if (fadeRamp.active != 0) {
    fadeRamp.value += fadeRamp.step;
    // Passing 1 ends the fade. At 0 it is clamped but stays active, holding 0 until another
    // command changes it.
    if (fadeRamp.value > 1.0f) {
      fadeRamp.value = 1.0f;
      fadeRamp.active = 0;
    } else if (fadeRamp.value < 0.0f) {
      fadeRamp.value = 0.0f;
    }
  }
  if (flashRamp.active != 0) {
    flashRamp.value += flashRamp.step;
    // The reverse of the fade: the flash holds at 1 and ends on passing 0.
    if (flashRamp.value > 1.0f) {
      flashRamp.value = 1.0f;
    } else if (flashRamp.value < 0.0f) {
      flashRamp.value = 0.0f;
      flashRamp.active = 0;
    }
  }
  if (musicRamp.active != 0) {
    musicRamp.value -= musicRamp.step;
    // Scales to a volume of 0 to 64, so 0.5 gives 32. The last step can fall below zero, hence the
    // clamp in the call.
    const int volume = static_cast<int>(musicRamp.value * 64.0f);
    MIDASsetMusicVolume(musicPlayHandle, static_cast<DWORD>(volume < 0 ? 0 : volume));
    if (musicRamp.value < 0.0f) SendMessageA(mainWindow, WM_DESTROY, 0, 0);
  }
  if (zoomRamp.active != 0) {
    zoomRamp.value += zoomRamp.step;
    if (zoomRamp.value > 1.0f) {
      zoomRamp.value = 0.95f;
      zoomRamp.active = 0;
    }
    // From 1.0 at -0.04 a step, the floor of 0.4 is reached after about 15 steps. The ramp stays
    // active there until command 57 turns it upwards.
    if (zoomRamp.value < 0.4f) zoomRamp.value = 0.4f;
  }
  if (stretchRamp.active != 0) {
    stretchRamp.value += stretchRamp.step;
    if (stretchRamp.value > 1.0f) {
      stretchRamp.value = 0.95f;
      stretchRamp.active = 0;
    }
    if (stretchRamp.value < 0.1f) stretchRamp.value = 0.1f;
  }
}

Ramp ShownRamp(const Ramp& ramp) {
  const Ramp& before = BeforeOf(ramp);
  // Blending needs two running states. A ramp just set by StartRamp has equal values in both, so
  // it shows exactly as set.
  if (ramp.active == 0 || before.active == 0) return ramp;
  Ramp shown = ramp;
  shown.value = Mix(before.value, ramp.value, FrameAlpha());
  return shown;
}

std::vector<DispatchedCommand> RecentCommands() {
  std::lock_guard lock(handOverMutex);
  return recent;
}

std::vector<uint32_t> WaitingCommands() {
  std::lock_guard lock(handOverMutex);
  return handedOver;
}

// The lock covers the two vectors only; the ramps are reset without it, so no frame may be in
// progress.
void ResetSequencer() {
  {
    std::lock_guard lock(handOverMutex);
    handedOver.clear();
    recent.clear();
  }
  currentEffect = 0;
  pendingActivations = 0;
  tickPending = 1;
  fadeRamp = flashRamp = musicRamp = zoomRamp = stretchRamp = Ramp{0, 0.0f, 0.0f};
  for (Ramp& before : rampsBefore) before = Ramp{0, 0.0f, 0.0f};
}
