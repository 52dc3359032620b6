// The pool's water: a height field of (N + 1)^2 vertices joined by vertical springs and pulled back
// to rest, so that a push spreads as ripples. Lit per vertex, textured by a reflection of the view
// and drawn as blended strips.
#pragma once

#include <cstdint>
#include <vector>

#include "effects/fountain/fountain_parameters.h"
#include "math/vector3.h"
#include "platform/d3d/d3d_types.h"
#include "sequencing/motion.h"

struct WaterVertex {
  Vector3 position;
  Vector3 cameraPos;
  Vector3 velocity;
  Vector3 normal;
  float u = 0.0f;
  float v = 0.0f;
  float diffuse[3] = {0.0f, 0.0f, 0.0f};
  float alpha = 0.0f;
  float specular[3] = {0.0f, 0.0f, 0.0f};
};

struct WaterSpring {
  uint32_t a;
  uint32_t b;
  float restLength;
  float stiffness;
};

// Cell (a, b) at index a·N + b; its corners are V(b, a), V(b, a + 1), V(b + 1, a), V(b + 1, a + 1).
struct WaterCell {
  uint32_t triangle[2][3];  // vertex indices, first vertex first
  Vector3 normal[2];
};

class WaterSurface {
 public:
  static constexpr float kLowestZ = -50.0f;
  static constexpr float kHighestZ = 50.0f;

  WaterSurface(const FountainParameters& owner, uint32_t n, const Vector3& origin, float size);

  // Springs, restoring pull (the border held at rest), face normals, then every vertex lit and
  // projected.
  void Tick();
  // The strips, through the renderer's device; the caller binds the sky and sets blending. A
  // frame between two steps draws the vertices part of the way from the step before.
  void Draw();
  // After a switch or a cut the next step is drawn as it is.
  void ForgetHistory() { tlBefore.Forget(); }
  void LightVertex(uint32_t index);

  uint32_t N() const { return n; }
  const Vector3& Origin() const { return origin; }
  float CellSize() const { return cell; }
  float RestZ() const { return restZ; }
  uint32_t VertexIndex(uint32_t i, uint32_t j) const { return (n + 1) * i + j; }
  // The border rows and columns, held at rest by the rim.
  bool OnRim(uint32_t index) const {
    const uint32_t i = index / (n + 1), j = index % (n + 1);
    return i == 0 || j == 0 || i == n || j == n;
  }

  std::vector<WaterVertex> vertices;
  std::vector<D3DTLVERTEX> tlVertices;
  std::vector<WaterSpring> springs;
  std::vector<WaterCell> cells;
  std::vector<uint16_t> stripIndices;
  StepHistory<std::vector<D3DTLVERTEX>> tlBefore;
  std::vector<D3DTLVERTEX> tlShown;
  float restoreK;
  float damping;
  float materialDiffuse[3] = {0.1f, 0.1f, 0.3f};
  float materialSpecular[3] = {0.2f, 0.2f, 0.2f};

 private:
  const FountainParameters& owner;
  uint32_t n;
  Vector3 origin;
  float size;
  float cell;
  float restZ;
};

// Whether a point touches the water, and what it does: a point under the surface of an inner cell
// is lifted (its velocity's z grows by the depth times lift) and pushes that triangle's three
// vertices down by the lifted amount times splash. Returns whether the point was over an inner
// cell; points over the border cells or outside the pool leave both alone.
bool WaterContact(WaterSurface& water, const Vector3& position, Vector3& velocity, float lift,
                  float splash);

// Which inner cell and triangle a point lies over; false over the border cells and outside.
struct WaterCellHit {
  uint32_t cell;
  uint32_t triangle;
};
bool FindInnerCell(const WaterSurface& water, const Vector3& position, WaterCellHit& hit);
