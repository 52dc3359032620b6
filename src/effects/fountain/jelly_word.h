// A soft word: every set pixel of its letters is a unit cube of eight corners held by sixteen
// springs; coincident corners of neighbouring cubes are merged into clusters, so the letters move
// as one body whose inner faces are hidden. It falls, floats on the water, and on command bursts
// apart, swells, shrinks to points and fades.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effects/fountain/fountain_parameters.h"
#include "effects/fountain/pool.h"
#include "effects/fountain/water_surface.h"
#include "math/matrix34.h"
#include "math/vector3.h"
#include "platform/d3d/d3d_types.h"
#include "sequencing/motion.h"

struct CornerCluster;

// What lighting leaves on a drawn point: its camera position, colours and screen record.
struct LitPoint {
  Vector3 cameraPos;
  float diffuse[3] = {0.0f, 0.0f, 0.0f};
  float alpha = 0.0f;
  float specular[3] = {0.0f, 0.0f, 0.0f};
  D3DTLVERTEX screen{};
};

struct JellyCorner {
  static constexpr int kMaxNeighbours = 8;

  Vector3 position;
  Vector3 velocity;
  Vector3 normal;
  LitPoint lit;
  int32_t hasNeighbours = 0;
  int32_t inCluster = 0;
  int32_t neighbourCount = 0;
  // Corners of later cubes at the same place; only earlier cubes list later ones.
  JellyCorner* neighbours[kMaxNeighbours] = {};
  CornerCluster* cluster = nullptr;
};

struct CubeSpring {
  JellyCorner* a;
  JellyCorner* b;
  float stiffness;
  float restLength;
};

struct CubeFace {
  JellyCorner* corner[4];
  int32_t visible = 1;
};

struct JellyCube {
  JellyCorner corners[8];
  CubeSpring springs[16];
  CubeFace faces[6];
  Vector3 centre;
};

struct CornerCluster {
  static constexpr int kMaxMembers = 8;

  Vector3 position;
  Vector3 velocity;
  Vector3 drawPosition;
  Vector3 normal;
  LitPoint lit;
  int32_t memberCount = 0;
  JellyCorner* members[kMaxMembers] = {};
};

class JellyWord {
 public:
  static constexpr uint32_t kFontWidth = 208;
  static constexpr uint32_t kFontHeight = 12;
  static constexpr uint32_t kFontBytes = kFontWidth * kFontHeight * 3;
  static constexpr uint32_t kLetterWidth = 8;
  static constexpr float kHalfSize = 0.5f;
  static constexpr float kCoincidence = 0.5f;

  // The word's letters from the font bitmap (rows from the top, 3 bytes a pixel, set where the
  // first byte is 0), lying face up with a small tilt drawn from the random table.
  JellyWord(const FountainParameters& owner, const std::string& text, const uint8_t* fontBitmap);
  // Cubes at the given centres, turned by the given rotation; clusters built as for a word.
  JellyWord(const FountainParameters& owner, const std::vector<Vector3>& centres,
            const Matrix34& rotation);
  JellyWord(const JellyWord&) = delete;
  JellyWord& operator=(const JellyWord&) = delete;
  JellyWord(JellyWord&&) = default;

  // Whether the letter pixel (row, column) of ch is set; characters other than A to Z have none.
  static bool PixelSet(const uint8_t* fontBitmap, char ch, uint32_t row, uint32_t column);

  void BuildClusters();
  // One step; the word first turns by turn radians about the vertical through its middle, so a
  // frame between two steps shows the turn as smoothly as the rest of the motion.
  void Tick(WaterSurface& water, const Pool& pool, float turn = 0.0f);
  void Explode(float strength, const Vector3& centre);
  // Turns the word about the vertical through its middle so that, seen by a camera with these
  // right and forward axes, its rows run to the right and its letters' tops lie away from the
  // eye: it reads the right way round rather than mirrored or upside down.
  void TurnToReadAlong(const Vector3& cameraRight, const Vector3& cameraForward);
  // The turn about the vertical (radians, the shorter way) that TurnToReadAlong would make.
  float TurnToRead(const Vector3& cameraRight, const Vector3& cameraForward) const;
  // Turns every point, velocity and direction of the word rigidly about the vertical through
  // its middle.
  void TurnBy(float radians);
  // A frame between two steps draws the corners part of the way from the step before.
  void Draw();
  // After a switch or a cut the next step is drawn as it is.
  void ForgetHistory() { pointsBefore.Forget(); }
  void LightPoint(const Vector3& q, const Vector3& n, LitPoint& out) const;

  uint32_t CubeCount() const { return static_cast<uint32_t>(cubes.size()); }
  uint32_t VisibleFaceCount() const;

  std::string text;
  std::vector<JellyCube> cubes;
  std::vector<CornerCluster> clusters;
  uint32_t clusterCount = 0;
  int32_t broken = 0;
  float fade = 1.0f;
  float materialDiffuse[3] = {0.99f, 0.45f, 0.0f};
  float materialSpecular[3] = {0.2f, 0.2f, 0.5f};
  Matrix34 rotation;
  Vector3 up;
  Vector3 along;  // the direction the rows read in, in the world

 private:
  void Build(const std::vector<Vector3>& centres);
  void DrawNow();
  // Every corner's position, then every cluster's, and the fade: what moves from step to step.
  std::vector<Vector3> Points() const;
  void SetPoints(const std::vector<Vector3>& points);
  StepHistory<std::vector<Vector3>> pointsBefore;
  std::vector<Vector3> pointsShown;
  std::vector<Vector3> pointsNow;
  void Gather(CornerCluster& cluster, JellyCorner& corner);
  void HideSharedFaces();
  void FreeCornerContact(JellyCorner& corner, WaterSurface& water, const Pool& pool);

  const FountainParameters& owner;
};
