/*
 * Recycles a fixed set of drops: Spawn places a drop and stores the water triangle it will be
 * tested against, and Tick lowers it until it passes that triangle's plane, pushes the water and
 * calls Spawn again. Only the first activeCount drops are stepped and drawn. Spawn leaves the
 * previous position below the new one, which is how Draw tells a restarted drop from a falling
 * one. The water is held by reference, so it must be built before the shower and outlive it.
 */
#include "effects/fountain/rain_shower.h"

#include <algorithm>

#include "render/renderer.h"
#include "sequencing/motion.h"
#include "sequencing/random_table.h"

namespace {

constexpr float kUnit = 3.0518509e-05f;                // 1 / 32767
constexpr double kSpeedScale = 6.103701895199438e-05;  // 2 / 32767
constexpr float kDropHeight = 20.0f;
constexpr int kMaxSpawnAttempts = 1024;

}  // namespace

RainShower::RainShower(const FountainParameters& owner, WaterSurface& water, uint32_t dropCount)
    : drops(dropCount), owner(owner), water(water) {
  for (Raindrop& drop : drops) Spawn(drop);
}

void RainShower::SetActiveCount(uint32_t count) { activeCount = std::min(count, DropCount()); }

// Each attempt takes four draws, for x, y, height and speed, so a rejected place also moves the
// random table on by four.
void RainShower::Spawn(Raindrop& drop) {
  const Vector3& o = water.Origin();
  const float cell = water.CellSize();
  const uint32_t n = water.N();
  // The size is the water's side: cells times cell size.
  const float size = cell * static_cast<float>(n);
  int64_t i = 0;
  int64_t j = 0;
  // The random table is a fixed cycle; should it hold no usable draw, the drop falls over the
  // first inner cell's middle instead of looping for ever.
  for (int attempt = 0;; ++attempt) {
    // Height and speed stay as the last rejected attempt left them, so only x and y need setting
    // here.
    if (attempt == kMaxSpawnAttempts) {
      i = j = 1;
      drop.position.x = o.x + 1.5f * cell;
      drop.position.y = o.y + 1.5f * cell;
      drop.previousPosition.x = drop.position.x;
      drop.previousPosition.y = drop.position.y;
      break;
    }
    drop.position.x = o.x + static_cast<float>(NextRandom()) * size * kUnit;
    drop.position.y = o.y + static_cast<float>(NextRandom()) * size * kUnit;
    drop.position.z = o.z + static_cast<float>(NextRandom()) * size * kUnit + kDropHeight;
    drop.previousPosition.x = drop.position.x;
    drop.previousPosition.y = drop.position.y;
    // A draw of 0 gives speed 1 and a draw of 32767 gives 3.
    drop.speed = static_cast<float>(NextRandom() * kSpeedScale + 1.0);
    drop.previousPosition.z = drop.position.z - drop.speed;
    i = static_cast<int64_t>((drop.position.x - o.x) / cell);
    j = static_cast<int64_t>((drop.position.y - o.y) / cell);
    if (i > 0 && i < n && j >= 1 && j < n) break;
  }
  drop.cell = n * static_cast<uint32_t>(j) + static_cast<uint32_t>(i);
  const float fx = drop.position.x - o.x - static_cast<float>(i) * cell;
  const float fy = drop.position.y - o.y - static_cast<float>(j) * cell;
  drop.triangle = fx + fy > cell ? 1u : 0u;
}

void RainShower::Tick() {
  blend = true;
  for (uint32_t k = 0; k < activeCount; ++k) {
    Raindrop& drop = drops[k];
    drop.previousPosition = drop.position;
    drop.position.z -= drop.speed;
    // The fall is vertical, so the cell and triangle stored by Spawn stay valid on the way down;
    // only the plane's height and tilt change.
    const WaterCell& c = water.cells[drop.cell];
    const uint32_t* corners = c.triangle[drop.triangle];
    const Vector3& p0 = water.vertices[corners[0]].position;
    if (Vector3::Dot(drop.position - p0, c.normal[drop.triangle]) < 0.0f) {
      // A drop at speed 2 takes 0.6 from each vertex's velocity. Heights stay put until the
      // water's next Tick, which discards a push on a rim vertex.
      for (int v = 0; v < 3; ++v) water.vertices[corners[v]].velocity.z -= drop.speed * kSplash;
      Spawn(drop);
    }
  }
}

void RainShower::Draw() {
  IDirect3DDevice3* device = TheRenderer().Device();
  const float alpha = blend ? FrameAlpha() : 1.0f;
  for (uint32_t k = 0; k < activeCount; ++k) {
    const Raindrop& drop = drops[k];
    // A drop just spawned (or never stepped) keeps its previous position below it.
    const bool falling = drop.previousPosition.z >= drop.position.z;
    const Vector3 position =
        falling ? MixVector(drop.previousPosition, drop.position, alpha) : drop.position;
    const Vector3 a = owner.camera.ToCamera(position);
    // Straight up from the drop.
    const Vector3 tail{position.x, position.y, position.z + drop.speed * kStreakSteps};
    const Vector3 b = owner.camera.ToCamera(tail);
    if (a.z < kNearestDepth || b.z < kNearestDepth) continue;
    D3DTLVERTEX streak[3] = {};
    owner.Project(b, streak[0]);
    // The base is widened in camera space, so the streak shows its full width from whichever side
    // the camera looks.
    owner.Project({a.x + kStreakHalfWidth, a.y, a.z}, streak[1]);
    owner.Project({a.x - kStreakHalfWidth, a.y, a.z}, streak[2]);
    for (D3DTLVERTEX& v : streak) {
      v.color = kStreakColor;
      v.specular = 0xFF000000u;
    }
    device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, streak, 3, 0);
  }
}
