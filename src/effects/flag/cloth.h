// The flag: a square mass-spring sheet of (N + 1)^2 particles at constant depth, pinned softly to
// a pole along its first column, blown by a constant wind, lit per vertex and drawn as strips.
#pragma once

#include <cstdint>
#include <vector>

#include "effects/flag/flag_parameters.h"
#include "math/vector3.h"
#include "platform/d3d/d3d_types.h"
#include "sequencing/motion.h"

struct ClothParticle {
  Vector3 position;
  Vector3 velocity;
  Vector3 force;   // gathered during a step, cleared at its end
  Vector3 normal;  // gathered from the faces, then normalised
  float litDiffuse[3] = {};
  float litSpecular[3] = {};
  float u = 0.0f;
  float v = 0.0f;
};

struct ClothSpring {
  uint32_t a;
  uint32_t b;
  float restLength;
  float stiffness;
};

// Corners P(i, j), P(i, j + 1), P(i + 1, j + 1), P(i + 1, j); triangles (0, 1, 2) and (0, 2, 3).
struct ClothQuad {
  uint32_t corner[4];
  Vector3 normal1;
  Vector3 normal2;
};

class Cloth {
 public:
  static constexpr float kSheetDepth = 330.0f;
  static constexpr float kPinPull = 0.8f;
  static constexpr float kPoleLinePull = 0.006f;

  // The owner's stiffness fields must already hold their values: the springs copy them.
  Cloth(const FlagParameters& owner, const Vector3& cornerA, const Vector3& cornerB, uint32_t n);

  // One simulation step; lights and projects every vertex from the positions it starts with.
  void Step();
  // Normalises the particle's normal in place, lights it with the owner's lights and writes its
  // vertex.
  void LightAndProject(uint32_t index);
  // The strips, through the renderer's device; the caller binds the texture and sets the states.
  // A frame between two steps draws the vertices part of the way from the step before.
  void Draw();
  // After a switch or a cut the next step is drawn as it is.
  void ForgetHistory() { verticesBefore.Forget(); }

  uint32_t N() const { return n; }
  uint32_t ParticleIndex(uint32_t i, uint32_t j) const { return (n + 1) * i + j; }
  std::vector<ClothParticle>& Particles() { return particles; }
  const std::vector<ClothSpring>& Springs() const { return springs; }
  const std::vector<ClothQuad>& Quads() const { return quads; }
  const std::vector<D3DTLVERTEX>& Vertices() const { return vertices; }
  const std::vector<uint16_t>& StripIndices() const { return stripIndices; }
  const Vector3& PinA() const { return pinA; }
  const Vector3& PinB() const { return pinB; }

  float materialDiffuse[3] = {0.9f, 0.9f, 0.9f};
  float materialSpecular[3] = {0.0f, 0.0f, 0.0f};

 private:
  void AddSpring(uint32_t a, uint32_t b, float restLength, float stiffness);

  const FlagParameters& owner;
  uint32_t n;
  std::vector<ClothParticle> particles;
  std::vector<ClothSpring> springs;
  std::vector<ClothQuad> quads;
  std::vector<D3DTLVERTEX> vertices;
  StepHistory<std::vector<D3DTLVERTEX>> verticesBefore;
  std::vector<D3DTLVERTEX> shownVertices;
  std::vector<uint16_t> stripIndices;
  Vector3 pinA;
  Vector3 pinB;
};

// 0xFF000000 | r << 16 | g << 8 | b, each channel in 0..1 times 255, truncated.
uint32_t PackOpaqueColor(const float rgb[3]);
