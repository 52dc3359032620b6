// The content builders' procedural noise: a lattice hash, value noise over it and its fractal sum.
// Each builder gives its own constants (hash, octaves, lacunarity, seed step, periods), so one
// routine makes every picture exactly as it was designed; the order of every float operation
// here is part of the pictures, so keep it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace content::noise {

// h = combine(x * kx, y * ky, seed * kSeed); h ^= h >> shift1; h *= mul; h ^= h >> shift2.
struct LatticeHash {
  bool xorCombine = false;  // combine by xor, else by sum
  uint32_t kx = 0, ky = 0, kSeed = 0;
  int shift1 = 0;
  uint32_t mul = 0;
  int shift2 = 0;

  constexpr uint32_t operator()(int x, int y, uint32_t seed) const {
    const uint32_t hx = static_cast<uint32_t>(x) * kx;
    const uint32_t hy = static_cast<uint32_t>(y) * ky;
    const uint32_t hs = seed * kSeed;
    uint32_t h = xorCombine ? (hx ^ hy ^ hs) : (hx + hy + hs);
    h ^= h >> shift1;
    h *= mul;
    h ^= h >> shift2;
    return h;
  }
};

// The hash most builders use (sums, then mixes by 13 and 16).
inline constexpr LatticeHash kSumHash{false, 374761393u,  668265263u, 2246822519u,
                                      13,    1274126177u, 16};

// A hash's low 16 bits as a value in 0..1.
template <typename Real>
Real Unit(uint32_t h) {
  return static_cast<Real>(h & 0xFFFFu) / static_cast<Real>(65535);
}

// 0 below edge0, 1 above edge1, a smooth cubic between.
template <typename Real>
Real Smoothstep(Real edge0, Real edge1, Real x) {
  const Real t = std::clamp((x - edge0) / (edge1 - edge0), Real{0}, Real{1});
  return t * t * (Real{3} - Real{2} * t);
}

// A lattice index that repeats every period cells (0: no repeat).
inline int WrapIndex(int i, int period) {
  return period > 0 ? ((i % period) + period) % period : i;
}

// How the four corner values are blended: the top and bottom rows lerped and then lerped into
// each other, or the two rows weighted by (1 - sy) and sy.
enum class Blend { kLerp, kWeights };

// Value noise at x, y (in cells): the corners' unit hashes blended with smoothstep weights. The
// lattice repeats every periodX cells across and periodY down (0: no repeat).
template <typename Real>
Real ValueNoise(Real x, Real y, uint32_t seed, const LatticeHash& hash, int periodX = 0,
                int periodY = 0, Blend blend = Blend::kLerp) {
  const int xi = static_cast<int>(std::floor(x));
  const int yi = static_cast<int>(std::floor(y));
  const Real fx = x - static_cast<Real>(xi);
  const Real fy = y - static_cast<Real>(yi);
  const Real sx = fx * fx * (Real{3} - Real{2} * fx);
  const Real sy = fy * fy * (Real{3} - Real{2} * fy);
  auto at = [&](int i, int j) {
    return Unit<Real>(hash(WrapIndex(i, periodX), WrapIndex(j, periodY), seed));
  };
  const Real a = at(xi, yi), b = at(xi + 1, yi), c = at(xi, yi + 1), d = at(xi + 1, yi + 1);
  const Real top = a + (b - a) * sx;
  const Real bottom = c + (d - c) * sx;
  if (blend == Blend::kWeights) return top * (Real{1} - sy) + bottom * sy;
  return top + (bottom - top) * sy;
}

// A fractal sum's constants. Octave o samples at the coordinates times lacunarity^o with the
// periods doubled o times and seed + o * seedStep, at amplitude 0.5^(o+1).
template <typename Real>
struct FbmShape {
  LatticeHash hash = kSumHash;
  int octaves = 5;
  Real lacunarity = 2;
  uint32_t seedStep = 1;
  int periodX = 0, periodY = 0;  // of the first octave; 0: no repeat
  bool normalise = false;        // divide by the sum of the amplitudes
  Blend blend = Blend::kLerp;
};

template <typename Real>
Real Fbm(Real x, Real y, uint32_t seed, const FbmShape<Real>& shape) {
  Real sum = 0, amplitude = Real{0.5}, total = 0;
  int periodX = shape.periodX, periodY = shape.periodY;
  for (int octave = 0; octave < shape.octaves; ++octave) {
    sum += amplitude * ValueNoise(x, y, seed + static_cast<uint32_t>(octave) * shape.seedStep,
                                  shape.hash, periodX, periodY, shape.blend);
    total += amplitude;
    amplitude *= Real{0.5};
    x *= shape.lacunarity;
    y *= shape.lacunarity;
    periodX *= 2;
    periodY *= 2;
  }
  return shape.normalise ? sum / total : sum;
}

}  // namespace content::noise
