// The chrome soft body: vertices held to a key-frame shape by anchor springs and to each other by
// edge springs, blended from one key frame to the next on command, kicked outward, and dented by
// glowing meteors whose glow spreads along the edges.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effects/sky/sky_parameters.h"
#include "math/vector3.h"
#include "platform/d3d/d3d_types.h"
#include "sequencing/motion.h"

class DataArchive;
class MorphMesh;

struct Meteor {
  Vector3 position;
  Vector3 previousPosition;
  float t = 0.0f;       // distance as a multiple of the target vertex's position
  float startT = 0.0f;  // t where it started: its trail grows from there
  float speed = 0.0f;
  uint32_t vertex = 0;
  MorphMesh* mesh = nullptr;
  float colour[3] = {0.0f, 0.0f, 0.0f};  // the largest channel is 1
};

struct MeshVertex {
  Vector3 cameraPos;
  Vector3 position;
  Vector3 restPosition;
  Vector3 framePosition;
  Vector3 velocity;
  Vector3 normal;
  float diffuse[3] = {0.0f, 0.0f, 0.0f};
  float specular[3] = {0.0f, 0.0f, 0.0f};
  float glow[3] = {0.0f, 0.0f, 0.0f};
  float u = 0.0f;
  float v = 0.0f;
  float anchorK = 0.0f;
  Meteor* meteor = nullptr;  // the meteor heading for this vertex, if any
};

struct MeshTriangle {
  uint32_t a = 0;
  uint32_t b = 0;
  uint32_t c = 0;
  Vector3 normal;
};

struct MeshEdge {
  uint32_t a = 0;
  uint32_t b = 0;
  float restLength = 0.0f;
  float stiffness = 0.0f;
  float baseRestLength = 0.0f;
  float baseStiffness = 0.0f;
};

// The bytes of a mesh entry, little-endian u32 counts: frameCount, vertexCount, the positions
// (frame by frame, three floats each), triangleCount, its triangles (three indices each),
// edgeCount, its edges (two indices each).
struct MorphMeshData {
  uint32_t frameCount = 0;
  uint32_t vertexCount = 0;
  std::vector<Vector3> positions;
  std::vector<uint32_t> triangles;
  std::vector<uint32_t> edges;
};

// Reads and checks a mesh entry: every count against the bytes left in the entry, at least one
// frame, vertex and triangle, every index below the vertex count and below 65536. Returns an
// empty text on success, otherwise what is wrong, naming the entry, the field and its offset.
std::string ReadMorphMeshData(DataArchive& archive, const char* name, MorphMeshData& data);

class MorphMesh {
 public:
  static constexpr uint32_t kMeteorCapacity = 100;

  explicit MorphMesh(const SkyParameters& owner) : owner(owner) {}

  // Builds everything from the entry; returns an empty text, or what is wrong with the entry.
  std::string Load(DataArchive& archive, const char* name);
  // Builds everything from checked data (the tests' small shapes come this way).
  void Build(const MorphMeshData& data);

  void StartMorph(float speed);
  void AddMeteors(int n);
  void Explode(float strength, const Vector3& centre);
  void Tick();
  void LightAndProject(uint32_t index);
  // A frame between two steps draws the body and the meteors part of the way from the step
  // before; a meteor that struck in the last step shows where it starts again.
  void Draw();
  // Each meteor as a streak: a hot head and a trail back along its way in, fading out; drawn
  // additively with no texture bound.
  void DrawMeteors();
  // After a switch or a cut the next step is drawn as it is.
  void ForgetHistory() { tlBefore.Forget(); }

  const Vector3& FramePosition(uint32_t frame, uint32_t vertex) const {
    return positions[static_cast<size_t>(frame) * vertexCount + vertex];
  }

  std::vector<Vector3> positions;
  uint32_t frameCount = 0;
  uint32_t vertexCount = 0;
  uint32_t triangleCount = 0;
  uint32_t edgeCount = 0;
  std::vector<MeshVertex> vertices;
  std::vector<MeshTriangle> triangles;
  std::vector<MeshEdge> edges;
  std::vector<D3DTLVERTEX> tlVertices;
  StepHistory<std::vector<D3DTLVERTEX>> tlBefore;
  std::vector<D3DTLVERTEX> tlShown;
  std::vector<uint16_t> drawIndices;
  // Each vertex's glow as the step began, for spreading it.
  std::vector<float> glowBefore;
  // The vertices joined to vertex v by an edge: neighbours[neighbourStart[v] ..
  // neighbourStart[v + 1]).
  std::vector<uint32_t> neighbourStart;
  std::vector<uint32_t> neighbours;
  // Scratch for the smoothing: each vertex's offset from its rest place and its velocity.
  std::vector<Vector3> offsetBefore;
  std::vector<Vector3> velocityBefore;
  Meteor meteors[kMeteorCapacity];
  uint32_t meteorCapacity = kMeteorCapacity;
  uint32_t meteorCount = 0;
  uint32_t currentFrame = 0;
  uint32_t targetFrame = 0;
  float t = 0.0f;
  float morphSpeed = 0.0f;
  int32_t morphing = 0;
  float materialDiffuse[3] = {1.0f, 0.8f, 0.8f};
  float materialSpecular[3] = {1.0f, 0.9f, 0.9f};
  float damping = 0.95f;
  // How far each step pulls a vertex's offset from its rest place, and its velocity, towards the
  // average of its neighbours' (0: no smoothing).
  float offsetSmoothing = 0.35f;
  float velocitySmoothing = 0.35f;
  // The share of the reflection that shows whatever the lights do; they light the rest.
  static constexpr float kMirrorShare = 0.55f;

 private:
  void SpawnMeteor(Meteor& meteor);
  void ResetRestLengths();
  void BuildNeighbours();
  // Pulls each vertex's offset from its rest place and its velocity part of the way towards its
  // neighbours' average: a dent or a ripple spreads into a smooth hollow instead of a spike.
  void Smooth();
  // A streak from head to tail: `colour` at the head, fading to nothing along the tail and at
  // its sides; halfWidth in world units at the head, the tail thinner.
  void DrawStreak(const Vector3& head, const Vector3& tail, float halfWidth, D3DCOLOR colour);

  const SkyParameters& owner;
};

// Packs three 0..1 channels as 0xFFRRGGBB, each channel·255 truncated.
D3DCOLOR PackColour(const float rgb[3]);
