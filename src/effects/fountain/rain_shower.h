// Raindrops over the pool: each falls straight down from a random height and, when it passes the
// water's surface, pushes the three vertices of the triangle it hits down and starts again.
#pragma once

#include <cstdint>
#include <vector>

#include "effects/fountain/fountain_parameters.h"
#include "effects/fountain/water_surface.h"
#include "math/vector3.h"

struct Raindrop {
  Vector3 position;
  Vector3 previousPosition;
  uint32_t cell = 0;
  uint32_t triangle = 0;
  float speed = 0.0f;
};

class RainShower {
 public:
  // A streak shows the drop's fall over the last few steps, as a moving eye sees rain: one
  // step's fall at 0.4 units across is a speck of two or three pixels in the orbiting view. Its
  // colour is added over the water, so it is a pale blue that the water's blue cannot swallow.
  static constexpr uint32_t kStreakColor = 0xFFA0BEFFu;
  static constexpr float kStreakHalfWidth = 0.35f;
  static constexpr float kStreakSteps = 4.0f;
  // Streaks with an end this close to the eye, or behind it, are not drawn.
  static constexpr float kNearestDepth = 1.0f;
  // A drop pushes the three vertices it hits down by its speed times this: a ring of ripples.
  // The whole speed dug pits several units deep in cells 1.4 across, so that with a shower of
  // drops the surface folded over itself (holes where its triangles turned away, glassy shards)
  // and swamped the words.
  static constexpr float kSplash = 0.3f;

  // Every drop is placed at once; none falls until activeCount is raised.
  RainShower(const FountainParameters& owner, WaterSurface& water, uint32_t dropCount);

  // Draws from the random table until the drop lies over an inner cell away from row 0 and
  // column 0.
  void Spawn(Raindrop& drop);
  void Tick();
  // One thin triangle per falling drop, narrowing upwards to where the drop was kStreakSteps
  // steps ago; the caller unbinds the texture.
  // A frame between two steps draws each drop part of the way down from where it was; a drop
  // that started again in the last step shows where it starts.
  void Draw();
  // After a switch or a cut the next step is drawn as it is.
  void ForgetHistory() { blend = false; }

  uint32_t DropCount() const { return static_cast<uint32_t>(drops.size()); }
  // Raised by the effect as the words go by; never above the number of drops.
  void SetActiveCount(uint32_t count);
  uint32_t ActiveCount() const { return activeCount; }

  std::vector<Raindrop> drops;

 private:
  const FountainParameters& owner;
  WaterSurface& water;
  uint32_t activeCount = 0;
  bool blend = false;
};
