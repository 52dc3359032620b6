#include "shell/frame_moment.h"

#include "platform/clock/clock.h"
#include "sequencing/demo_state.h"
#include "sequencing/motion.h"

namespace {

namespace clock = platform::clock;

constexpr double kLongAgoMs = -1e18;

double stepMs = kLongAgoMs;
double lastFrameMs = kLongAgoMs;

}  // namespace

void NoteAnimationStep() {
  // The step takes the latest tick; a step with no tick behind it yet (the first, or a switch
  // before the ticks run) is drawn as it is.
  const double nextTick = tickTimer != 0 ? clock::NextDueMs(tickTimer) : -1.0;
  stepMs = nextTick >= 0.0 ? nextTick - kAnimationStepMs : kLongAgoMs;
}

void SetFrameMoment() {
  const double now = clock::NowMsExact();
  // A virtual frame is exactly 1000/fps long, so a run and its seeks see the same lengths; a real
  // one is as long as it took.
  const double length = clock::IsVirtual() ? 1000.0 / clock::FramesPerSecond() : now - lastFrameMs;
  lastFrameMs = now;
  SetFrameAlpha(motionSettings.motion == Motion::kSteps ? 1.0f : AlphaAt(now, stepMs, length));
}

void ForgetFrameMoments() {
  stepMs = kLongAgoMs;
  lastFrameMs = kLongAgoMs;
  SetFrameAlpha(1.0f);
}
