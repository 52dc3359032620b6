// The keys of playback: pressed by the viewer or by the key script at their moments.
#include <chrono>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/sound/sound.h"
#include "sequencing/commands.h"
#include "sequencing/sequencer.h"
#include "shell/app_state.h"
#include "shell/playback.h"
#include "shell/playback_overlay.h"
#include "shell/playback_state.h"

namespace playback {
namespace {

namespace clock = platform::clock;

// The keypad's + and - (SDL's key codes).
constexpr WPARAM kKeypadPlus = 0x40000057;
constexpr WPARAM kKeypadMinus = 0x40000056;
constexpr double kSeekStepMs = 10000.0;
// Page Up within this long after a switch goes to the switch before.
constexpr double kPreviousSwitchGraceMs = 1500.0;
// A switch is shown this long after its row is heard (the dispatch timer's period covers it).
constexpr double kSwitchShownAfterMs = 60.0;

}  // namespace

// One key at a time, so that what it does (a seek moves the clock) comes before the next is due.
bool PressScriptedKey() {
  Playback& p = State();
  const auto& keys = playbackSettings.keyScript;
  const double now = p.paused
                         ? p.pausedAtMs + std::chrono::duration<double, std::milli>(
                                              std::chrono::steady_clock::now() - p.pausedAtWall)
                                              .count()
                         : clock::NowMsExact();
  if (p.nextKey >= keys.size() || keys[p.nextKey].first > now + kEpsilonMs) return false;
  const WPARAM key = keys[p.nextKey].second;
  // Esc is the one key the demo takes as a character.
  PostMessageA(mainWindow, key == 27 ? WM_CHAR : WM_KEYDOWN, key, 0);
  ++p.nextKey;
  return true;
}

}  // namespace playback

using namespace playback;

bool OnPlaybackKey(WPARAM key) {
  Playback& p = State();
  const double now = clock::NowMsExact();
  // Once Esc has started the music's fade-out the demo is ending: a seek would begin it again.
  const bool ending = musicRamp.active != 0;
  if (ending &&
      (key == VK_RIGHT || key == VK_LEFT || key == VK_HOME || key == VK_NEXT || key == VK_PRIOR)) {
    return true;
  }
  switch (key) {
    case VK_SPACE:
      // Only a run someone watches has a pause: a virtual run's time moves with its frames.
      if (playbackSettings.shown) SetPaused(!p.paused);
      return true;
    case VK_RIGHT:
      RequestSeek(now + kSeekStepMs);
      return true;
    case VK_LEFT:
      RequestSeek(now - kSeekStepMs);
      return true;
    case VK_HOME:
      RequestSeek(0.0);
      return true;
    case VK_NEXT:
    case VK_PRIOR: {
      const std::vector<double>& switches = EffectSwitchMoments();
      const double song = SongTimeMs();
      double target = key == VK_NEXT ? -1.0 : 0.0;
      if (key == VK_NEXT) {
        for (double s : switches) {
          if (s > song + kEpsilonMs) {
            target = ClockOfSongTime(s) + kSwitchShownAfterMs;
            break;
          }
        }
        if (target < 0.0) return true;  // no switch after this one
      } else {
        for (double s : switches) {
          if (s + kPreviousSwitchGraceMs < song) target = ClockOfSongTime(s) + kSwitchShownAfterMs;
        }
      }
      RequestSeek(target);
      return true;
    }
    case VK_F1:
      ToggleOverlay();
      return true;
    // Key codes are SDL's: letters in lower case; + is also = (its key without Shift) and the
    // keypad's.
    case 'q':  // what a Linux user tries first to leave: the same ending as Esc
      ResumePlayback();
      DispatchCommand(55, 0, 0, CommandSource::kKey);
      return true;
    case 'm':
      platform::sound::ToggleMute();
      return true;
    case '+':
    case '=':
    case kKeypadPlus:
      platform::sound::StepListenerVolume(1);
      return true;
    case '-':
    case kKeypadMinus:
      platform::sound::StepListenerVolume(-1);
      return true;
    default:
      return false;
  }
}
