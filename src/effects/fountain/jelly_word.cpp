/*
 * Builds a word from one cube per set font pixel and moves it as masses on springs. Corners that
 * coincide between cubes are gathered into clusters that move as one point, so letters hold
 * together until Explode releases them. Tick sums springs, gravity and contacts into velocities,
 * then moves the points; Draw derives normals, lighting and vertices from those points. Springs,
 * faces and clusters all point into the cubes, which therefore have to stay where they are.
 */
#include "effects/fountain/jelly_word.h"

#include <algorithm>
#include <cmath>

#include "math/fast_sqrt.h"
#include "render/renderer.h"
#include "sequencing/random_table.h"

namespace {

constexpr float kUnit = 3.0518509e-05f;  // 1 / 32767
constexpr float kMaxTilt = 0.5f;  // radians, end to end: a word tips at most about 14 degrees
constexpr float kAmbient = 0.01f;
constexpr float kShrink = 0.93f;
constexpr float kFadeStep = 0.98f;
// Rest lengths jump to 2.5 times at a burst, then shrink by 0.93 a step; after a single burst they
// are below their old size from the 13th step (2.5 · 0.93^13 is about 0.97).
constexpr float kSwell = 2.5f;
constexpr float kClusterLift = 0.5f;
// A burst centre this close to a corner gives that corner no push rather than an infinite one.
constexpr float kNearestBurst = 1e-6f;

// Index bit 0 picks +y, bit 1 +x and bit 2 -z: corner 6 is (1, -1, -1). The face and spring tables
// depend on this order.
constexpr float kCornerOffsets[8][3] = {{-1, -1, 1},  {-1, 1, 1},  {1, -1, 1},  {1, 1, 1},
                                        {-1, -1, -1}, {-1, 1, -1}, {1, -1, -1}, {1, 1, -1}};
// Each face goes round its rim, as a triangle fan needs, and all six run clockwise seen from
// outside, so one cull mode suits the whole cube.
constexpr int kFaces[6][4] = {{0, 1, 3, 2}, {2, 3, 7, 6}, {0, 2, 6, 4},
                              {0, 4, 5, 1}, {1, 5, 7, 3}, {4, 6, 7, 5}};
// The first kEdgeSprings pairs are the edges, the last four the space diagonals, which resist the
// shearing that edges alone would allow.
constexpr int kSprings[16][2] = {{0, 1}, {0, 2}, {0, 4}, {1, 3}, {1, 5}, {2, 3}, {2, 6}, {3, 7},
                                 {4, 5}, {5, 7}, {6, 7}, {4, 6}, {2, 5}, {1, 6}, {3, 4}, {0, 7}};
constexpr int kEdgeSprings = 12;

Vector3 NormalizedFast(const Vector3& v) { return v * FastInvSqrt(v.LengthSquared()); }

// A word lying face up on the water, tipped a little about a drawn horizontal axis so that it
// lands wobbling. A word turned at random would land mirrored or upside down as often as not.
Matrix34 RandomTilt() {
  const float x = static_cast<float>(NextRandom()) * kUnit - 0.5f;
  const float y = static_cast<float>(NextRandom()) * kUnit - 0.5f;
  static_cast<void>(NextRandom());  // the table's third draw, kept so later draws stay in step
  const float angle = (static_cast<float>(NextRandom()) * kUnit - 0.5f) * kMaxTilt;
  const float length = std::sqrt(x * x + y * y);
  if (length == 0.0f) return Matrix34::AxisAngle(angle, 1.0f, 0.0f, 0.0f);
  return Matrix34::AxisAngle(angle, x / length, y / length, 0.0f);
}

// One unit per pixel, with row 0 at y = 6 and each further row one lower. A space yields no cubes
// but still counts in the length, so it leaves a gap.
std::vector<Vector3> LetterCentres(const std::string& text, const uint8_t* fontBitmap) {
  std::vector<Vector3> centres;
  const auto length = static_cast<float>(text.size());
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == ' ') continue;
    for (uint32_t r = 0; r < JellyWord::kFontHeight; ++r) {
      for (uint32_t c = 0; c < JellyWord::kLetterWidth; ++c) {
        if (!JellyWord::PixelSet(fontBitmap, text[k], r, c)) continue;
        centres.push_back({static_cast<float>(JellyWord::kLetterWidth * k + c) - 4.0f * length,
                           6.0f - static_cast<float>(r), 0.0f});
      }
    }
  }
  return centres;
}

}  // namespace

// Glyphs lie side by side from 'A': 'C' at row 1, column 2 is pixel 2 · kLetterWidth + 2 +
// kFontWidth. Of a pixel's three bytes the first alone decides, zero meaning set. A null bitmap
// gives no pixels, hence no cubes.
bool JellyWord::PixelSet(const uint8_t* fontBitmap, char ch, uint32_t row, uint32_t column) {
  if (fontBitmap == nullptr || ch < 'A' || ch > 'Z' || row >= kFontHeight || column >= kLetterWidth)
    return false;
  const uint32_t pixel = static_cast<uint32_t>(ch - 'A') * kLetterWidth + column + kFontWidth * row;
  return fontBitmap[3 * pixel] == 0;
}

JellyWord::JellyWord(const FountainParameters& owner, const std::string& text,
                     const uint8_t* fontBitmap)
    : text(text), owner(owner) {
  rotation = RandomTilt();
  up = Matrix34::TransformVector(rotation, {0.0f, 1.0f, 0.0f});
  along = Matrix34::TransformVector(rotation, {1.0f, 0.0f, 0.0f});
  Build(LetterCentres(text, fontBitmap));
}

JellyWord::JellyWord(const FountainParameters& owner, const std::vector<Vector3>& centres,
                     const Matrix34& rotation)
    : rotation(rotation), owner(owner) {
  up = Matrix34::TransformVector(rotation, {0.0f, 1.0f, 0.0f});
  along = Matrix34::TransformVector(rotation, {1.0f, 0.0f, 0.0f});
  Build(centres);
}

// Sizes both vectors before any address is taken; resizing them later could leave springs, faces
// and clusters with dangling pointers. Eight clusters per cube is the upper bound, one per corner.
void JellyWord::Build(const std::vector<Vector3>& centres) {
  cubes.resize(centres.size());
  clusters.assign(centres.size() * 8, CornerCluster{});
  for (size_t index = 0; index < centres.size(); ++index) {
    JellyCube& cube = cubes[index];
    for (int k = 0; k < 8; ++k) {
      const Vector3 offset{kCornerOffsets[k][0] * kHalfSize, kCornerOffsets[k][1] * kHalfSize,
                           kCornerOffsets[k][2] * kHalfSize};
      cube.corners[k].position = Matrix34::TransformPoint(rotation, centres[index] + offset);
    }
    const float edge =
        FastSqrt((cube.corners[1].position - cube.corners[0].position).LengthSquared());
    for (int s = 0; s < 16; ++s) {
      CubeSpring& spring = cube.springs[s];
      spring.a = &cube.corners[kSprings[s][0]];
      spring.b = &cube.corners[kSprings[s][1]];
      spring.restLength = s < kEdgeSprings
                              ? edge
                              : FastSqrt((spring.b->position - spring.a->position).LengthSquared());
      // With a cubeSpringK of 0.2, an edge of 1 gets 0.2 and its diagonal of 1.732 gets 0.346.
      // Later bursts change the rest length but not this.
      spring.stiffness = owner.cubeSpringK * spring.restLength;
    }
    for (int f = 0; f < 6; ++f) {
      for (int k = 0; k < 4; ++k) cube.faces[f].corner[k] = &cube.corners[kFaces[f][k]];
      cube.faces[f].visible = 1;
    }
    cube.centre = Matrix34::TransformPoint(rotation, centres[index]);
  }
  BuildClusters();
}

// Links run one way, from a corner to coincident corners of later cubes, so the last corner of a
// group has none of its own and is reached through the others.
void JellyWord::BuildClusters() {
  for (size_t a = 0; a < cubes.size(); ++a) {
    for (JellyCorner& x : cubes[a].corners) {
      x.neighbourCount = 0;
      for (size_t b = a + 1; b < cubes.size(); ++b) {
        for (JellyCorner& y : cubes[b].corners) {
          if (FastSqrt((y.position - x.position).LengthSquared()) < kCoincidence &&
              x.neighbourCount < JellyCorner::kMaxNeighbours) {
            x.hasNeighbours = 1;
            x.neighbours[x.neighbourCount++] = &y;
          }
        }
      }
    }
  }

  clusterCount = 0;
  for (JellyCube& cube : cubes) {
    for (JellyCorner& x : cube.corners) {
      if (x.hasNeighbours == 0) continue;
      // Every cluster gets at least one member and a corner joins at most one, so the clusters
      // never outnumber the corners.
      while (x.inCluster == 0) {
        CornerCluster& cluster = clusters[clusterCount];
        cluster.memberCount = 0;
        // Gather can fill the cluster with neighbours before x itself gets in; the loop then opens
        // another for the rest.
        Gather(cluster, x);
        ++clusterCount;
      }
    }
  }
  HideSharedFaces();
}

// Depth first: a corner joins after its neighbours. With A linked to B and C, and B to C, A takes
// C, then B, then itself, if there is room. Each link is used up before it is followed, so the
// recursion ends.
void JellyWord::Gather(CornerCluster& cluster, JellyCorner& corner) {
  if (corner.inCluster != 0 || cluster.memberCount >= CornerCluster::kMaxMembers) return;
  if (corner.hasNeighbours != 0) {
    while (corner.neighbourCount > 0 && cluster.memberCount < CornerCluster::kMaxMembers) {
      --corner.neighbourCount;
      Gather(cluster, *corner.neighbours[corner.neighbourCount]);
    }
  }
  if (corner.neighbourCount == 0 && cluster.memberCount < CornerCluster::kMaxMembers) {
    corner.inCluster = 1;
    cluster.members[cluster.memberCount++] = &corner;
    // Each new member overwrites this, so the last to join sets the position.
    cluster.position = corner.position;
    corner.cluster = &cluster;
  }
}

// Two faces whose corners share four clusters lie back to back inside the letter, where neither
// can be seen. It needs the finished clusters, so BuildClusters calls it last.
void JellyWord::HideSharedFaces() {
  for (size_t a = 0; a < cubes.size(); ++a) {
    for (size_t b = a + 1; b < cubes.size(); ++b) {
      for (CubeFace& fa : cubes[a].faces) {
        for (CubeFace& fb : cubes[b].faces) {
          int shared = 0;
          for (const JellyCorner* u : fa.corner) {
            for (const JellyCorner* w : fb.corner) {
              if (u->inCluster != 0 && w->inCluster != 0 && u->cluster == w->cluster) ++shared;
            }
          }
          if (shared == 4) fa.visible = fb.visible = 0;
        }
      }
    }
  }
}

// The pool floor is tried only when WaterContact returns false. Scaling by fade makes the pieces
// of a burst word splash less as they disappear.
void JellyWord::FreeCornerContact(JellyCorner& corner, WaterSurface& water, const Pool& pool) {
  if (!WaterContact(water, corner.position, corner.velocity, owner.liftFactor,
                    owner.splashFactor * fade))
    pool.PoolFloor(corner.position, corner.velocity);
}

// Eight corners per cube, then the clusters, then fade in the x of a last entry: 10 cubes with 12
// clusters give 93. SetPoints reads the same order, so the two change together.
std::vector<Vector3> JellyWord::Points() const {
  std::vector<Vector3> points;
  points.reserve(cubes.size() * 8 + clusterCount + 1);
  for (const JellyCube& cube : cubes) {
    for (const JellyCorner& corner : cube.corners) points.push_back(corner.position);
  }
  for (uint32_t k = 0; k < clusterCount; ++k) points.push_back(clusters[k].position);
  points.push_back({fade, 0.0f, 0.0f});
  return points;
}

void JellyWord::SetPoints(const std::vector<Vector3>& points) {
  size_t i = 0;
  for (JellyCube& cube : cubes) {
    for (JellyCorner& corner : cube.corners) corner.position = points[i++];
  }
  for (uint32_t k = 0; k < clusterCount; ++k) clusters[k].position = points[i++];
  fade = points[i].x;
}

// Velocities are finished for all cubes and clusters before the movement loops start. Keep and
// Settle bracket the step, giving Draw both ends to blend between.
void JellyWord::Tick(WaterSurface& water, const Pool& pool, float turn) {
  pointsBefore.Keep(Points());
  TurnBy(turn);
  if (broken != 0) {
    fade *= kFadeStep;
    for (JellyCube& cube : cubes) {
      for (CubeSpring& spring : cube.springs) spring.restLength *= kShrink;
    }
  }

  for (JellyCube& cube : cubes) {
    for (CubeSpring& spring : cube.springs) {
      const Vector3 d = spring.b->position - spring.a->position;
      const float length = FastSqrt(d.LengthSquared());
      // Positive when stretched, pulling both ends together: length 1.2, rest 1 and stiffness 0.2
      // give each end 0.04. A clustered corner passes its share to the cluster, which sums the
      // springs of its members.
      const Vector3 f = d / length * ((length - spring.restLength) * spring.stiffness);
      (spring.a->inCluster != 0 ? spring.a->cluster->velocity : spring.a->velocity) += f;
      (spring.b->inCluster != 0 ? spring.b->cluster->velocity : spring.b->velocity) -= f;
    }
    for (JellyCorner& corner : cube.corners) {
      // Clustered corners are skipped, or their cluster's mass point would be handled once per
      // member as well as in its own loop.
      if (corner.inCluster != 0) continue;
      corner.velocity.z -= owner.cornerGravity;
      FreeCornerContact(corner, water, pool);
    }
  }

  for (uint32_t k = 0; k < clusterCount; ++k) {
    CornerCluster& cluster = clusters[k];
    cluster.velocity.z -= owner.cornerGravity;
    WaterContact(water, cluster.position, cluster.velocity, owner.liftFactor, owner.splashFactor);
  }

  for (JellyCube& cube : cubes) {
    for (JellyCorner& corner : cube.corners) {
      if (corner.inCluster != 0) continue;
      corner.position += corner.velocity;
      corner.velocity *= owner.cornerDamping;
    }
  }

  for (uint32_t k = 0; k < clusterCount; ++k) {
    CornerCluster& cluster = clusters[k];
    cluster.position += cluster.velocity;
    cluster.velocity *= owner.cornerDamping;
    for (int m = 0; m < cluster.memberCount; ++m) {
      // Members are pinned to the cluster so that springs read one shared point; after a burst
      // inCluster is 0 and the corners go their own way.
      if (cluster.members[m]->inCluster != 0) cluster.members[m]->position = cluster.position;
    }
  }
  pointsBefore.Settle(Points());
}

// Turns by the whole angle at once; the history is dropped so that Draw does not blend across the
// jump.
void JellyWord::TurnToReadAlong(const Vector3& cameraRight, const Vector3& cameraForward) {
  TurnBy(TurnToRead(cameraRight, cameraForward));
  ForgetHistory();
}

float JellyWord::TurnToRead(const Vector3& cameraRight, const Vector3& cameraForward) const {
  // The camera's right, flat; where it looks straight down its forward gives the direction.
  Vector3 want{cameraRight.x, cameraRight.y, 0.0f};
  if (want.LengthSquared() < 1e-6f) want = {cameraForward.y, -cameraForward.x, 0.0f};
  if (want.LengthSquared() < 1e-6f || Vector3{along.x, along.y, 0.0f}.LengthSquared() < 1e-6f) {
    return 0.0f;
  }
  // Cross and dot products give the signed angle the short way round: along (1, 0) and want (0, 1)
  // give +pi/2, counter-clockwise seen from above.
  return std::atan2(along.x * want.y - along.y * want.x, along.x * want.x + along.y * want.y);
}

// Rotates about the vertical through the mean of all corners, so the word turns on the spot and
// keeps its heights. Velocities turn too, or the wobble would carry on in the old direction.
void JellyWord::TurnBy(float radians) {
  if (radians == 0.0f || cubes.empty()) return;
  const float c = std::cos(radians), s = std::sin(radians);
  Vector3 middle{};
  for (const JellyCube& cube : cubes) {
    for (const JellyCorner& corner : cube.corners) middle += corner.position;
  }
  middle = middle / static_cast<float>(cubes.size() * 8);
  auto turnPoint = [&](Vector3& p) {
    const float x = p.x - middle.x, y = p.y - middle.y;
    p.x = middle.x + c * x - s * y;
    p.y = middle.y + s * x + c * y;
  };
  auto turnVector = [&](Vector3& v) {
    const float x = v.x, y = v.y;
    v.x = c * x - s * y;
    v.y = s * x + c * y;
  };
  for (JellyCube& cube : cubes) {
    for (JellyCorner& corner : cube.corners) {
      turnPoint(corner.position);
      turnVector(corner.velocity);
    }
    turnPoint(cube.centre);
  }
  for (uint32_t k = 0; k < clusterCount; ++k) {
    turnPoint(clusters[k].position);
    turnVector(clusters[k].velocity);
  }
  turnVector(up);
  turnVector(along);
}

// The push falls off as one over the distance: strength 20 adds a speed of 2 to a corner 10 away
// and 1 at 20. Clearing inCluster puts each corner back on its own velocity, without its
// cluster's.
void JellyWord::Explode(float strength, const Vector3& centre) {
  for (JellyCube& cube : cubes) {
    for (JellyCorner& corner : cube.corners) {
      corner.inCluster = 0;
      const Vector3 away = corner.position - centre;
      const float distanceSquared = away.LengthSquared();
      if (distanceSquared > kNearestBurst) corner.velocity += away / distanceSquared * strength;
    }
    // Faces hidden between joined cubes would leave holes once the cubes part.
    for (CubeFace& face : cube.faces) face.visible = 1;
    for (CubeSpring& spring : cube.springs) spring.restLength *= kSwell;
  }
  broken = 1;
}

// Turns a world point into a finished screen vertex. Diffuse light follows the cosine to the
// normal, the highlight the fourth power of the cosine between view and reflection, so 0.5 gives
// 0.0625.
void JellyWord::LightPoint(const Vector3& q, const Vector3& n, LitPoint& out) const {
  out.cameraPos = owner.camera.ToCamera(q);
  for (int c = 0; c < 3; ++c) out.diffuse[c] = out.specular[c] = kAmbient;
  out.alpha = fade;
  const Vector3 view = NormalizedFast(owner.camera.eye - q);
  for (int l = 0; l < owner.LightsInUse(); ++l) {
    const FountainLight& light = owner.lights[l];
    const Vector3 toLight = NormalizedFast(light.position - q);
    const float d = Vector3::Dot(toLight, n);
    const Vector3 reflected = n * (2.0f * d) - toLight;
    if (d > 0.0f) {
      for (int c = 0; c < 3; ++c) out.diffuse[c] += materialDiffuse[c] * light.diffuse[c] * d;
    }
    const float s = Vector3::Dot(view, reflected);
    if (s > 0.0f) {
      const float shine = s * s * s * s;
      for (int c = 0; c < 3; ++c)
        out.specular[c] += light.specular[c] * materialSpecular[c] * shine;
    }
  }
  for (int c = 0; c < 3; ++c) {
    out.diffuse[c] = std::min(out.diffuse[c], 1.0f);
    out.specular[c] = std::min(out.specular[c], 1.0f);
  }
  owner.Project(out.cameraPos, out.screen);
  out.screen.color = PackColor(out.alpha, out.diffuse);
  out.screen.specular = PackColor(1.0f, out.specular);
  out.screen.tu = out.screen.tv = 0.0f;
}

void JellyWord::Draw() {
  const float alpha = FrameAlpha();
  if (alpha >= 1.0f || !pointsBefore.Valid()) {
    DrawNow();
    return;
  }
  // Draws from the blended points and puts the step's own back: what drawing derives from them
  // (normals, lighting, the screen records) is made afresh by every drawing.
  pointsNow = Points();
  const std::vector<Vector3>& before = pointsBefore.Previous();
  if (before.size() != pointsNow.size()) {
    DrawNow();
    return;
  }
  pointsShown.resize(pointsNow.size());
  for (size_t i = 0; i < pointsNow.size(); ++i) {
    pointsShown[i] = MixVector(before[i], pointsNow[i], alpha);
  }
  SetPoints(pointsShown);
  DrawNow();
  SetPoints(pointsNow);
}

// Order matters: corner normals point away from their cube's centre, cluster normals combine those
// of the members, and faces then copy lit vertices. A clustered corner is not lit itself, since
// its cluster's vertex replaces it.
void JellyWord::DrawNow() {
  for (JellyCube& cube : cubes) {
    Vector3 sum;
    for (const JellyCorner& corner : cube.corners) sum += corner.position;
    cube.centre = sum * 0.125f;
    for (JellyCorner& corner : cube.corners) {
      corner.normal = NormalizedFast(corner.position - cube.centre);
      if (corner.inCluster == 0) LightPoint(corner.position, corner.normal, corner.lit);
    }
  }
  for (uint32_t k = 0; k < clusterCount; ++k) {
    CornerCluster& cluster = clusters[k];
    Vector3 sum;
    for (int m = 0; m < cluster.memberCount; ++m) sum += cluster.members[m]->normal;
    cluster.normal = NormalizedFast(sum);
    // Pushing the drawn point outwards fattens the letters on screen and leaves the simulated
    // position alone.
    cluster.drawPosition = cluster.position + cluster.normal * kClusterLift;
    LightPoint(cluster.drawPosition, cluster.normal, cluster.lit);
  }

  IDirect3DDevice3* device = TheRenderer().Device();
  for (const JellyCube& cube : cubes) {
    for (const CubeFace& face : cube.faces) {
      if (face.visible == 0) continue;
      D3DTLVERTEX quad[4];
      for (int k = 0; k < 4; ++k) {
        const JellyCorner& corner = *face.corner[k];
        quad[k] = corner.inCluster != 0 ? corner.cluster->lit.screen : corner.lit.screen;
      }
      device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, quad, 4, 0);
    }
  }
}

// A lone cube counts 6, two joined face to face 10, and the same two 12 after Explode.
uint32_t JellyWord::VisibleFaceCount() const {
  uint32_t count = 0;
  for (const JellyCube& cube : cubes) {
    for (const CubeFace& face : cube.faces) count += face.visible != 0 ? 1u : 0u;
  }
  return count;
}
