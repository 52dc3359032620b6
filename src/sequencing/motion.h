// How a frame shows the animation. The effects animate in steps of the 38 ms tick; a frame drawn
// smoothly shows the state part of the way from the step before the last to the last one, at the
// frame's own moment (alpha 0: the step before, 1: the last step). Frames drawn in steps show the
// last step, as the demo always looked. Only what a frame draws changes: the steps, their random
// draws and the commands are the same either way.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3d/d3d_types.h"

enum class Motion { kSmooth, kSteps };

struct MotionSettings {
  Motion motion = Motion::kSmooth;
};

extern MotionSettings motionSettings;

constexpr double kAnimationStepMs = 38.0;

// The share of the way from the step before the last to the last at which this frame is drawn;
// 1 in steps and whenever frames come no faster than the steps.
float FrameAlpha();
void SetFrameAlpha(float alpha);
// Alpha from the frame's moment, the moment of the last step and the frame's length (all ms): one
// frame a step or slower draws the last step, as does a frame at or past the next step.
float AlphaAt(double frameMs, double stepMs, double frameLengthMs);

// A path's parameter that has passed the end of its segment (t >= 1), for the next segment:
// smooth motion carries the overshoot on, so the frame at the joint moves as far as any other;
// the stepped look starts the next segment at its beginning, as it always did.
// (An overshoot of a whole segment or more, after a long frame, starts the next one afresh too.)
inline float NextSegmentT(float t) {
  const float carried = t - 1.0f;
  return motionSettings.motion == Motion::kSmooth && carried < 1.0f ? carried : 0.0f;
}

// Blends that give the last state itself, bit for bit, at alpha 1 and the one before at 0.
inline float Mix(float a, float b, float t) {
  if (t >= 1.0f) return b;
  if (t <= 0.0f) return a;
  return a + (b - a) * t;
}
template <class V>
V MixVector(const V& a, const V& b, float t) {
  if (t >= 1.0f) return b;
  if (t <= 0.0f) return a;
  return V{Mix(a.x, b.x, t), Mix(a.y, b.y, t), Mix(a.z, b.z, t)};
}
// Angles in radians, the shorter way round.
float MixAngle(float a, float b, float t);
// The corners of a rigid shape turning in the x-y plane: its centre moves in a line and it turns
// the shorter way from one pose to the other (the corners keep their distances, unlike a blend
// of each corner on its own). Corner 1 - corner 0 gives the shape's direction.
template <class V, size_t N>
void MixRigidCorners(const V (&a)[N], const V (&b)[N], float t, V (&out)[N]) {
  if (t >= 1.0f) {
    for (size_t k = 0; k < N; ++k) out[k] = b[k];
    return;
  }
  V centreA{}, centreB{};
  for (size_t k = 0; k < N; ++k) {
    centreA = centreA + a[k];
    centreB = centreB + b[k];
  }
  centreA = centreA * (1.0f / static_cast<float>(N));
  centreB = centreB * (1.0f / static_cast<float>(N));
  const float angleA = std::atan2(a[1].y - a[0].y, a[1].x - a[0].x);
  const float angleB = std::atan2(b[1].y - b[0].y, b[1].x - b[0].x);
  // Turns the last pose back by the part of the turn still to come.
  const float back = MixAngle(angleA, angleB, t) - angleB;
  const float c = std::cos(back);
  const float s = std::sin(back);
  const V centre = MixVector(centreA, centreB, t);
  for (size_t k = 0; k < N; ++k) {
    const V r = b[k] - centreB;
    out[k] = V{centre.x + r.x * c - r.y * s, centre.y + r.x * s + r.y * c, Mix(a[k].z, b[k].z, t)};
  }
}
// Each 8-bit channel on its own.
D3DCOLOR MixColor(D3DCOLOR a, D3DCOLOR b, float t);
// Screen position, depth, rhw, colours and texture coordinates.
D3DTLVERTEX MixVertex(const D3DTLVERTEX& a, const D3DTLVERTEX& b, float t);
D3DTLVERTEX2 MixVertex(const D3DTLVERTEX2& a, const D3DTLVERTEX2& b, float t);
// out = the blend of two vertex arrays of one topology; returns b when the frame shows the last
// step or the arrays differ in length (a change of topology shows at its step).
const std::vector<D3DTLVERTEX>& MixVertices(const std::vector<D3DTLVERTEX>& a,
                                            const std::vector<D3DTLVERTEX>& b, float t,
                                            std::vector<D3DTLVERTEX>& out);

// What a frame between two steps needs of the step before the last: a copy of a few fields,
// taken at each step. After an effect's activation (a switch or a cut) the first step keeps its
// own result, so the picture never moves from a state that was not on screen.
template <class T>
class StepHistory {
 public:
  // Call in Tick with the state as it is before the step, then step, then Settle with the result.
  void Keep(const T& before) {
    if (valid) previous = before;
  }
  void Settle(const T& after) {
    if (!valid) previous = after;
    valid = true;
  }
  void Forget() { valid = false; }
  // Something that jumps at once (a command): shown as it now is until the next step.
  void Cut(const T& now) {
    previous = now;
    valid = true;
  }
  bool Valid() const { return valid; }
  const T& Previous() const { return previous; }

 private:
  T previous{};
  bool valid = false;
};
