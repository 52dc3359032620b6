// Cuts a triangle to the part in front of the depth range's start (clip Z >= 0). A projected
// triangle with a corner behind the camera would otherwise fold across the screen, since the
// device clips pre-transformed vertices only in x and y.
#pragma once

#include "math/matrix44.h"

struct ClipCorner {
  Vector4 clip;
  float u = 0.0f;
  float v = 0.0f;
  float lightmapU = 0.0f;
  float lightmapV = 0.0f;
};

// Writes the front part of triangle `in` as a convex polygon of 0, 3 or 4 corners to `out` and
// returns its corner count.
int ClipToFront(const ClipCorner in[3], ClipCorner out[4]);

inline bool InFront(const Vector4& clip) { return clip.z >= 0.0f; }
