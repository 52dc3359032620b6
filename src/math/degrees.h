// Effects that keep their angles in degrees turn them into radians with this factor (pi taken as
// 3.1415, so it is slightly below pi / 180).
#pragma once

inline constexpr float kDegreesToRadians = 0.01745277777777778f;
