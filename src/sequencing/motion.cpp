/*
 * Turns a frame's moment into a blend share and blends two animation states by a given share.
 * AlphaAt computes the share, while SetFrameAlpha and FrameAlpha store and return it in one
 * file-level variable. The blend functions take their share as an argument and never read that
 * variable. Vertex blends are built from Mix and MixColor, and MixVertices applies them element by
 * element.
 */
#include "sequencing/motion.h"

#include <cmath>

MotionSettings motionSettings;

namespace {

constexpr float kPi = 3.14159265358979f;
float frameAlpha = 1.0f;

uint32_t MixChannel(D3DCOLOR a, D3DCOLOR b, int shift, float t) {
  const float ca = static_cast<float>((a >> shift) & 0xFFu);
  const float cb = static_cast<float>((b >> shift) & 0xFFu);
  // Both ends lie in 0..255, so the blend does too: rounding is adding a half and truncating.
  return static_cast<uint32_t>(Mix(ca, cb, t) + 0.5f) << shift;
}

}  // namespace

float FrameAlpha() { return frameAlpha; }

void SetFrameAlpha(float alpha) { frameAlpha = alpha; }

float AlphaAt(double frameMs, double stepMs, double frameLengthMs) {
  if (frameLengthMs >= kAnimationStepMs) return 1.0f;
  // A frame 19 ms after the last step gives 19 / 38 = 0.5; one before that step gives a negative
  // share, clamped to 0 below.
  const double alpha = (frameMs - stepMs) / kAnimationStepMs;
  if (!(alpha < 1.0)) return 1.0f;  // also NaN
  return alpha <= 0.0 ? 0.0f : static_cast<float>(alpha);
}

float MixAngle(float a, float b, float t) {
  if (t >= 1.0f) return b;
  if (t <= 0.0f) return a;
  // The remainder lies within -pi..pi, so going from 3.0 to -3.0 turns by about +0.28, not -6; the
  // returned angle itself may pass pi.
  float d = std::remainder(b - a, 2.0f * kPi);
  return a + d * t;
}

D3DCOLOR MixColor(D3DCOLOR a, D3DCOLOR b, float t) {
  if (t >= 1.0f || a == b) return b;
  if (t <= 0.0f) return a;
  return MixChannel(a, b, 24, t) | MixChannel(a, b, 16, t) | MixChannel(a, b, 8, t) |
         MixChannel(a, b, 0, t);
}

D3DTLVERTEX MixVertex(const D3DTLVERTEX& a, const D3DTLVERTEX& b, float t) {
  if (t >= 1.0f) return b;
  return D3DTLVERTEX{Mix(a.sx, b.sx, t),
                     Mix(a.sy, b.sy, t),
                     Mix(a.sz, b.sz, t),
                     Mix(a.rhw, b.rhw, t),
                     MixColor(a.color, b.color, t),
                     MixColor(a.specular, b.specular, t),
                     Mix(a.tu, b.tu, t),
                     Mix(a.tv, b.tv, t)};
}

D3DTLVERTEX2 MixVertex(const D3DTLVERTEX2& a, const D3DTLVERTEX2& b, float t) {
  if (t >= 1.0f) return b;
  return D3DTLVERTEX2{Mix(a.sx, b.sx, t),
                      Mix(a.sy, b.sy, t),
                      Mix(a.sz, b.sz, t),
                      Mix(a.rhw, b.rhw, t),
                      MixColor(a.color, b.color, t),
                      MixColor(a.specular, b.specular, t),
                      Mix(a.tu, b.tu, t),
                      Mix(a.tv, b.tv, t),
                      Mix(a.tu2, b.tu2, t),
                      Mix(a.tv2, b.tv2, t)};
}

const std::vector<D3DTLVERTEX>& MixVertices(const std::vector<D3DTLVERTEX>& a,
                                            const std::vector<D3DTLVERTEX>& b, float t,
                                            std::vector<D3DTLVERTEX>& out) {
  // Here out stays untouched, so callers must use the returned reference, which is valid only as
  // long as the vector it refers to, b or out.
  if (t >= 1.0f || a.size() != b.size()) return b;
  out.resize(b.size());
  for (size_t i = 0; i < b.size(); ++i) out[i] = MixVertex(a[i], b[i], t);
  return out;
}
