/*
 * Loads a body stored as several frames of vertex positions, shakes it as a net of springs and
 * draws it lit and already projected, with meteors falling onto it. Load accepts an entry only
 * after ReadMorphMeshData has checked it, and Build then sizes every per-vertex and per-edge array
 * that the later steps index without checks. Tick does the work in a fixed order: morph, spring
 * forces, smoothing, meteors, movement, normals, then LightAndProject. Draw and DrawMeteors show a
 * mix of the last two steps, so they can run more often than Tick.
 */
#include "effects/sky/morph_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "archive/data_archive.h"
#include "math/fast_sqrt.h"
#include "render/renderer.h"
#include "sequencing/random_table.h"

namespace {

// Draw indices are stored in 16 bits, so the highest usable index is 65535.
constexpr uint32_t kMaxDrawIndex = 65536;
// The shapes are about a unit across and watched from 30 units away; far larger coordinates are
// no shape, and the springs would turn them into infinities.
constexpr float kMaxCoordinate = 1000.0f;
constexpr float kRandUnit = 3.0518509e-05f;  // the float nearest 1/32767
// Equals 5/32767: a draw of 32767 adds 5 to the base of 8 in SpawnMeteor, giving a start at 13.
constexpr double kMeteorDistanceScale = 0.00015259254737998596;
// Equals 0.1/32767: a draw of 32767 doubles the base speed of 0.1 per step.
constexpr double kMeteorSpeedScale = 3.0518509475997192e-06;
// Meteor streaks: world sizes, and on screen. Nearer than kNearestStreakDepth (or behind the
// eye) a streak would project mirrored or blow up.
constexpr float kNearestStreakDepth = 8.0f;
// Upper limit of the trail in world units; DrawMeteors grows it from kShortestTrail as the meteor
// travels.
constexpr float kTrailLength = 30.0f;
constexpr float kShortestTrail = 3.0f;
constexpr float kStreakHalfWidth = 1.2f;
constexpr float kTailWidthShare = 0.3f;
constexpr float kCoreLengthShare = 0.3f;
constexpr float kCoreWidthShare = 0.45f;
constexpr D3DCOLOR kCoreColour = 0xFFD8D8D8u;
constexpr float kThinnestStreak = 1.5f;  // pixels
constexpr float kWidestStreak = 14.0f;
constexpr float kNearestExplodeDistanceSquared = 1e-12f;
constexpr float kGlowSpread = 0.15f;

Vector3 NormalizedFast(const Vector3& v) { return v * FastInvSqrt(v.LengthSquared()); }

// Keeps the low eight bits instead of saturating: 1.0 gives 255, but 1.01 gives 257 and wraps to
// 1. Callers that can exceed 1 must clamp first, as LightAndProject does.
uint8_t ChannelByte(float value) {
  const float scaled = value * 255.0f;
  // NaN and values beyond 32 bits have no byte; they give 0.
  if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) return 0;
  return static_cast<uint8_t>(static_cast<int32_t>(scaled) & 0xFF);
}

// Bounded reads that track where in the entry they are, for the messages.
class EntryReader {
 public:
  // Takes the current archive position as offset 0, so it has to be built after Find and before
  // the first read.
  EntryReader(DataArchive& archive, const char* name)
      : archive(archive), name(name), start(archive.Position()) {}

  uint64_t Offset() const { return archive.Position() - start; }
  uint64_t Left() const {
    // The comparison comes first because the unsigned difference would wrap to a huge number past
    // the end.
    return archive.End() > archive.Position() ? archive.End() - archive.Position() : 0;
  }
  std::string Fault(const char* field, uint64_t offset, const char* what) const {
    char text[256];
    std::snprintf(text, sizeof text, "Error reading %s: %s at offset %llu %s", name, field,
                  static_cast<unsigned long long>(offset), what);
    return text;
  }
  // Reads a count and checks that count·itemBytes further bytes follow it.
  bool Count(const char* field, uint64_t itemBytes, uint32_t& count, std::string& fault) {
    // Taken before the read, so that a message points at the count itself and not behind it.
    const uint64_t at = Offset();
    if (Left() < 4) {
      fault = Fault(field, at, "is cut off");
      return false;
    }
    archive.ReadBytes(&count, 4);
    if (static_cast<uint64_t>(count) * itemBytes > Left()) {
      fault = Fault(field, at, "counts more than the entry holds");
      return false;
    }
    return true;
  }
  // Checks nothing itself; a Count covering the same bytes has to succeed first.
  void Read(void* dest, uint64_t n) { archive.ReadBytes(dest, static_cast<uint32_t>(n)); }

 private:
  DataArchive& archive;
  const char* name;
  uint64_t start;
};

// An empty list passes, so a body without edges can load; a triangle count of 0 is refused
// separately.
bool IndicesValid(const std::vector<uint32_t>& indices, uint32_t vertexCount) {
  return std::all_of(indices.begin(), indices.end(),
                     [vertexCount](uint32_t i) { return i < vertexCount && i < kMaxDrawIndex; });
}

}  // namespace

// Alpha is fixed at 255 and fractions are cut off: {1, 0.5, 0} becomes 0xFFFF7F00.
D3DCOLOR PackColour(const float rgb[3]) {
  return 0xFF000000u | static_cast<D3DCOLOR>(ChannelByte(rgb[0])) << 16 |
         static_cast<D3DCOLOR>(ChannelByte(rgb[1])) << 8 | ChannelByte(rgb[2]);
}

// Reads, in order, frameCount, vertexCount, the positions frame by frame, then a counted list of
// index triples and a counted list of index pairs. An empty string means success. After a fault,
// data may be partly filled and must not be used.
std::string ReadMorphMeshData(DataArchive& archive, const char* name, MorphMeshData& data) {
  if (!archive.Find(name)) return std::string("Error reading ") + name + ": the entry is missing";
  EntryReader reader(archive, name);
  std::string fault;
  // The item size of 0 skips the length check, because the room a frame takes is known only once
  // vertexCount is read.
  if (!reader.Count("frameCount", 0, data.frameCount, fault)) return fault;
  if (data.frameCount == 0) return reader.Fault("frameCount", 0, "is 0");
  const uint64_t frameBytes = 12ull * data.frameCount;
  if (!reader.Count("vertexCount", frameBytes, data.vertexCount, fault)) return fault;
  if (data.vertexCount == 0) return reader.Fault("vertexCount", 4, "is 0");
  if (data.vertexCount > kMaxDrawIndex) {
    return reader.Fault("vertexCount", 4, "is above 65536");
  }
  data.positions.resize(static_cast<size_t>(data.frameCount) * data.vertexCount);
  reader.Read(data.positions.data(), data.positions.size() * sizeof(Vector3));
  for (size_t k = 0; k < data.positions.size(); ++k) {
    const float coordinates[3] = {data.positions[k].x, data.positions[k].y, data.positions[k].z};
    for (int c = 0; c < 3; ++c) {
      if (!(std::fabs(coordinates[c]) <= kMaxCoordinate)) {  // also NaN
        char what[96];
        std::snprintf(what, sizeof what, "is %g, not a coordinate within +-%g", coordinates[c],
                      static_cast<double>(kMaxCoordinate));
        // Two 4-byte counts come before the positions, each of which takes 12 bytes: the y (c = 1)
        // of position k = 2 lies at 8 + 24 + 4 = 36.
        return reader.Fault("positions", 8 + 12 * k + 4 * c, what);
      }
    }
  }

  uint32_t triangleCount = 0;
  // Points just past the count, at the first index; subtracting 4 again gives the count's own
  // offset.
  const uint64_t trianglesAt = reader.Offset() + 4;
  if (!reader.Count("triangleCount", 12, triangleCount, fault)) return fault;
  if (triangleCount == 0) return reader.Fault("triangleCount", trianglesAt - 4, "is 0");
  data.triangles.resize(static_cast<size_t>(triangleCount) * 3);
  reader.Read(data.triangles.data(), data.triangles.size() * 4);
  // Tick, Smooth and Build use these indices without any further check.
  if (!IndicesValid(data.triangles, data.vertexCount)) {
    return reader.Fault("triangles", trianglesAt, "hold a vertex index out of range");
  }

  uint32_t edgeCount = 0;
  const uint64_t edgesAt = reader.Offset() + 4;
  if (!reader.Count("edgeCount", 8, edgeCount, fault)) return fault;
  data.edges.resize(static_cast<size_t>(edgeCount) * 2);
  reader.Read(data.edges.data(), data.edges.size() * 4);
  if (!IndicesValid(data.edges, data.vertexCount)) {
    return reader.Fault("edges", edgesAt, "hold a vertex index out of range");
  }
  return {};
}

// The data is read into a local first, so a faulty entry leaves the current body as it was.
std::string MorphMesh::Load(DataArchive& archive, const char* name) {
  MorphMeshData data;
  std::string fault = ReadMorphMeshData(archive, name, data);
  if (fault.empty()) Build(data);
  return fault;
}

// Expects data that passed ReadMorphMeshData: at least one frame, and indices below both
// vertexCount and 65536. The order matters, since rest lengths need the rest positions and the
// neighbour lists need the edges.
void MorphMesh::Build(const MorphMeshData& data) {
  damping = owner.meshDamping;
  frameCount = data.frameCount;
  vertexCount = data.vertexCount;
  positions = data.positions;
  vertices.assign(vertexCount, MeshVertex{});
  tlVertices.assign(vertexCount, D3DTLVERTEX{});
  glowBefore.assign(static_cast<size_t>(vertexCount) * 3, 0.0f);
  for (uint32_t v = 0; v < vertexCount; ++v) {
    MeshVertex& vertex = vertices[v];
    vertex.position = vertex.restPosition = vertex.framePosition = FramePosition(0, v);
    vertex.anchorK = owner.meshAnchorK;
  }
  triangleCount = static_cast<uint32_t>(data.triangles.size() / 3);
  triangles.assign(triangleCount, MeshTriangle{});
  drawIndices.resize(data.triangles.size());
  for (uint32_t k = 0; k < triangleCount; ++k) {
    triangles[k].a = data.triangles[3 * k];
    triangles[k].b = data.triangles[3 * k + 1];
    triangles[k].c = data.triangles[3 * k + 2];
  }
  for (size_t k = 0; k < data.triangles.size(); ++k) {
    // The narrowing loses nothing, as each index was checked to be below kMaxDrawIndex.
    drawIndices[k] = static_cast<uint16_t>(data.triangles[k]);
  }
  edgeCount = static_cast<uint32_t>(data.edges.size() / 2);
  edges.assign(edgeCount, MeshEdge{});
  for (uint32_t k = 0; k < edgeCount; ++k) {
    edges[k].a = data.edges[2 * k];
    edges[k].b = data.edges[2 * k + 1];
  }
  ResetRestLengths();
  // Has to follow ResetRestLengths, which is what fills in stiffness.
  for (MeshEdge& edge : edges) edge.baseStiffness = edge.stiffness;
  BuildNeighbours();
  t = 0.0f;
  morphing = 0;
  meteorCapacity = kMeteorCapacity;
  meteorCount = 0;
}

// Packs all neighbour lists into one array; those of vertex v lie from neighbourStart[v] up to,
// not including, neighbourStart[v + 1]. For three vertices with edges (0,1) and (1,2), the counts
// {0,1,2,1} sum to {0,1,3,4}, so vertex 1 owns entries 1 and 2.
void MorphMesh::BuildNeighbours() {
  neighbourStart.assign(vertexCount + 1, 0);
  for (const MeshEdge& edge : edges) {
    ++neighbourStart[edge.a + 1];
    ++neighbourStart[edge.b + 1];
  }
  for (uint32_t v = 0; v < vertexCount; ++v) neighbourStart[v + 1] += neighbourStart[v];
  neighbours.assign(neighbourStart[vertexCount], 0);
  // Write positions that move forward as lists fill; a copy, because Smooth still needs the starts
  // unchanged.
  std::vector<uint32_t> filled(neighbourStart.begin(), neighbourStart.end() - 1);
  for (const MeshEdge& edge : edges) {
    neighbours[filled[edge.a]++] = edge.b;
    neighbours[filled[edge.b]++] = edge.a;
  }
  // Room for the snapshots Smooth takes, sized here so that it need not allocate in each step.
  offsetBefore.assign(vertexCount, Vector3{});
  velocityBefore.assign(vertexCount, Vector3{});
}

// Pulls each vertex towards the average motion of its neighbours, which damps jitter between them.
// It changes velocities only; positions follow later in Tick.
void MorphMesh::Smooth() {
  if (offsetSmoothing == 0.0f && velocitySmoothing == 0.0f) return;
  for (uint32_t v = 0; v < vertexCount; ++v) {
    // All old values are saved first, so the result does not depend on the order in which vertices
    // are visited.
    offsetBefore[v] = vertices[v].position - vertices[v].restPosition;
    velocityBefore[v] = vertices[v].velocity;
  }
  for (uint32_t v = 0; v < vertexCount; ++v) {
    const uint32_t first = neighbourStart[v];
    const uint32_t last = neighbourStart[v + 1];
    // A vertex without edges has no average, and its share would divide by zero.
    if (first == last) continue;
    Vector3 offset{}, velocity{};
    for (uint32_t k = first; k < last; ++k) {
      offset += offsetBefore[neighbours[k]];
      velocity += velocityBefore[neighbours[k]];
    }
    const float share = 1.0f / static_cast<float>(last - first);
    // With an own offset of 0.1, a neighbour average of 0.3 and offsetSmoothing 0.5, the vertex
    // gains 0.1 of velocity.
    vertices[v].velocity += (offset * share - offsetBefore[v]) * offsetSmoothing +
                            (velocity * share - velocityBefore[v]) * velocitySmoothing;
  }
}

// Measures the edges on the rest shape, not on the moving one, so that the springs are relaxed
// when the body is at rest. Tick calls it in each blending step, which also renews stiffness from
// owner.meshSpringK.
void MorphMesh::ResetRestLengths() {
  for (MeshEdge& edge : edges) {
    const Vector3 d = vertices[edge.a].restPosition - vertices[edge.b].restPosition;
    edge.restLength = edge.baseRestLength = FastSqrt(d.LengthSquared());
    edge.stiffness = owner.meshSpringK;
  }
}

void MorphMesh::StartMorph(float speed) {
  // Wraps after the last frame: with three frames, 2 is followed by 0. A single frame morphs into
  // itself.
  targetFrame = currentFrame + 1 == frameCount ? 0 : currentFrame + 1;
  morphSpeed = speed;
  // t is not reset here, so a call in the middle of a morph keeps the progress and the target and
  // changes only the speed.
  morphing = 1;
}

// Aims the meteor at a random vertex and links the two both ways. The vertex keeps a plain
// pointer, so the meteor must stay at its address while it is linked.
void MorphMesh::SpawnMeteor(Meteor& meteor) {
  meteor.mesh = this;
  uint32_t target = static_cast<uint32_t>(static_cast<float>(DemoRandom()) * kRandUnit *
                                          static_cast<float>(vertexCount));
  // The product can round up to vertexCount itself, one past the last vertex.
  meteor.vertex = std::min(target, vertexCount - 1);
  MeshVertex& vertex = vertices[meteor.vertex];
  vertex.meteor = &meteor;
  // t is a multiple of the vertex position, not a length: at t = 8 the meteor is eight times as
  // far from the origin as its vertex.
  meteor.t = static_cast<float>(NextRandom() * kMeteorDistanceScale + 8.0);
  meteor.speed = static_cast<float>(NextRandom() * kMeteorSpeedScale + 0.1);
  meteor.startT = meteor.t;
  meteor.position = meteor.previousPosition = vertex.position * meteor.t;
  float largest = 0.0f;
  for (float& channel : meteor.colour) {
    channel = static_cast<float>(NextRandom()) * kRandUnit;
    largest = std::max(largest, channel);
  }
  // Three zero draws would divide by zero; such a meteor glows white.
  if (largest <= 0.0f) {
    for (float& channel : meteor.colour) channel = 1.0f;
    return;
  }
  // Brings the strongest channel to 1 and keeps the hue: {0.2, 0.4, 0.1} becomes {0.5, 1, 0.25}.
  for (float& channel : meteor.colour) channel /= largest;
}

// Adds n meteors, or removes -n from the end of the list when n is negative.
void MorphMesh::AddMeteors(int n) {
  const uint32_t step = static_cast<uint32_t>(n);
  // A negative n relies on unsigned wrapping: 10 meteors and n = -3 give 7. Removing more than
  // there are wraps to a huge sum and is refused here. The test also refuses a sum equal to the
  // capacity, so one slot stays free.
  if (meteorCount + step >= meteorCapacity) return;
  if (n > 0) {
    for (uint32_t m = meteorCount; m < meteorCount + step; ++m) SpawnMeteor(meteors[m]);
  } else {
    for (uint32_t m = meteorCount + step; m < meteorCount; ++m) {
      // Without this the vertex would go on glowing from a meteor that is no longer moved.
      vertices[meteors[m].vertex].meteor = nullptr;
    }
  }
  meteorCount += step;
}

void MorphMesh::Explode(float strength, const Vector3& centre) {
  for (MeshVertex& vertex : vertices) {
    const Vector3 d = vertex.position - centre;
    const float lengthSquared = d.LengthSquared();
    // A vertex at the centre has no outward direction, and one a hair from it would be pushed
    // to infinity: both would turn the body into NaNs. The body's own vertices lie about a unit
    // out.
    if (lengthSquared <= kNearestExplodeDistanceSquared) continue;
    // Dividing by the squared length leaves a push of strength / distance: strength 1 at distance
    // 2 adds 0.5.
    vertex.velocity += d / lengthSquared * strength;
  }
}

// Advances the body by one step. Forces first gather in the velocities and positions move once
// afterwards, so each force is computed on the same shape.
void MorphMesh::Tick() {
  // Has to come before LightAndProject overwrites tlVertices, as Draw mixes from the previous step
  // to this one.
  tlBefore.Keep(tlVertices);
  if (morphing == 1) {
    t += morphSpeed;
    // The margin above 1 lets a sum that rounding has pushed slightly past 1 still blend. At speed
    // 0.25 the steps 0.25 to 1.0 blend, and the fifth, at 1.25, settles on the target frame.
    if (t < 1.01f) {
      for (uint32_t v = 0; v < vertexCount; ++v) {
        MeshVertex& vertex = vertices[v];
        vertex.restPosition =
            FramePosition(targetFrame, v) * t + FramePosition(currentFrame, v) * (1.0f - t);
        vertex.framePosition = vertex.restPosition;
        vertex.anchorK = owner.meshAnchorK;
      }
      // The edges have to follow the new rest shape, or their springs would pull the body back to
      // the old one.
      ResetRestLengths();
    } else {
      currentFrame = targetFrame;
      for (uint32_t v = 0; v < vertexCount; ++v) {
        vertices[v].restPosition = vertices[v].framePosition = FramePosition(currentFrame, v);
      }
      morphing = 0;
      t = 0.0f;
    }
  }

  for (MeshVertex& vertex : vertices) {
    // The anchor spring pulls each vertex back to its rest position; without it nothing would
    // return a displaced body to its place.
    vertex.velocity -= (vertex.position - vertex.restPosition) * vertex.anchorK;
  }

  for (const MeshEdge& edge : edges) {
    MeshVertex& a = vertices[edge.a];
    MeshVertex& b = vertices[edge.b];
    const Vector3 d = b.position - a.position;
    const float length = FastSqrt(d.LengthSquared());
    // A stretched edge pulls its ends together and a shortened one pushes them apart: length 1.2
    // against rest 1.0 at stiffness 0.5 gives 0.1. Applying it with opposite signs keeps the total
    // momentum unchanged.
    const Vector3 f = d / length * ((length - edge.restLength) * edge.stiffness);
    a.velocity += f;
    b.velocity -= f;
  }

  Smooth();

  for (uint32_t m = 0; m < meteorCount; ++m) {
    Meteor& meteor = meteors[m];
    MeshVertex& vertex = vertices[meteor.vertex];
    meteor.previousPosition = meteor.position;
    meteor.t -= meteor.speed;
    meteor.position = vertex.position * meteor.t;
    // At t = 1 the meteor would sit on its vertex, so it lands just outside, kicks the vertex
    // inwards by one unit of velocity and starts again elsewhere.
    if (meteor.t < 1.2f) {
      vertex.velocity -= vertex.position * FastInvSqrt(vertex.position.LengthSquared());
      // Cleared before SpawnMeteor, which may pick the same vertex again and set the pointer anew.
      vertex.meteor = nullptr;
      SpawnMeteor(meteor);
    }
  }

  for (MeshVertex& vertex : vertices) {
    // Moves with the velocity just updated and damps it afterwards, so this step's forces act at
    // full strength.
    vertex.position += vertex.velocity;
    vertex.velocity *= damping;
    vertex.normal = {};
  }

  for (MeshTriangle& triangle : triangles) {
    MeshVertex& a = vertices[triangle.a];
    MeshVertex& b = vertices[triangle.b];
    MeshVertex& c = vertices[triangle.c];
    // Each face normal has about unit length before it is added, so large and small faces weigh
    // the same in a vertex normal. LensFlare::SunHidden reads these face normals too.
    triangle.normal =
        NormalizedFast(Vector3::Cross(b.position - a.position, c.position - a.position));
    a.normal += triangle.normal;
    b.normal += triangle.normal;
    c.normal += triangle.normal;
  }

  // Needs the finished sums of the face normals, so it cannot be merged into the loops above.
  for (uint32_t v = 0; v < vertexCount; ++v) LightAndProject(v);
  tlBefore.Settle(tlVertices);

  // Along every edge the lower glow moves 15 % of the way to the higher, both read as the step
  // left them: spread edge after edge in place, a glow ran down whole chains of edges in one step
  // and drew bright cracks across the body.
  for (uint32_t v = 0; v < vertexCount; ++v) {
    std::copy(vertices[v].glow, vertices[v].glow + 3, glowBefore.begin() + 3 * v);
  }
  for (const MeshEdge& edge : edges) {
    const float* ga = glowBefore.data() + 3 * static_cast<size_t>(edge.a);
    const float* gb = glowBefore.data() + 3 * static_cast<size_t>(edge.b);
    for (int c = 0; c < 3; ++c) {
      const float d = (ga[c] - gb[c]) * kGlowSpread;
      if (d > 0.0f) {
        // With glows of 0.8 and 0.4, d is 0.06 and the lower end rises to 0.46, while the higher
        // keeps its value. Taking the maximum lets the strongest neighbour win instead of adding
        // up all edges.
        vertices[edge.b].glow[c] = std::max(vertices[edge.b].glow[c], gb[c] + d);
      } else if (d < 0.0f) {
        vertices[edge.a].glow[c] = std::max(vertices[edge.a].glow[c], ga[c] - d);
      }
    }
  }
}

// Turns one simulated vertex into a screen vertex with its colours and reflection coordinates.
// Expects vertex.normal to hold the sum of the face normals, which it normalizes in place.
void MorphMesh::LightAndProject(uint32_t index) {
  MeshVertex& vertex = vertices[index];
  const OrbitCamera& camera = owner.camera;
  vertex.normal = vertex.normal * FastInvSqrt(vertex.normal.LengthSquared());
  const Vector3& n = vertex.normal;
  vertex.cameraPos = Matrix34::TransformPoint(camera.transform, vertex.position);

  const Vector3 e = camera.eye - vertex.position;
  // Mirrors the direction to the eye about the normal. e may have any length, since the result is
  // normalized.
  const Vector3 r = NormalizedFast(n * (2.0f * Vector3::Dot(e, n)) - e);
  // Maps the mirrored x and y from -1..1 to 0..1, so the reflection slides over the body as the
  // eye or the surface moves.
  vertex.u = (r.x + 1.0f) * 0.5f;
  vertex.v = (r.y + 1.0f) * 0.5f;

  // A vertex that fails this test skips lighting and keeps its earlier diffuse, specular and glow,
  // without the fade.
  if (Vector3::Dot(camera.forward, n) > -0.1f) {
    for (int c = 0; c < 3; ++c) {
      // Chrome shows what it mirrors wherever it faces the viewer; the lights only add to that.
      vertex.diffuse[c] = kMirrorShare;
      vertex.specular[c] = 0.15f;
    }
    // Keeps the loop within the light slots, whatever count the parameters hold.
    const int lightCount = std::clamp<int32_t>(owner.lightCount, 0, SkyParameters::kLightSlots);
    const Vector3 view = NormalizedFast(vertex.position - camera.eye);
    for (int k = 0; k < lightCount; ++k) {
      const SkyLight& light = owner.lights[k];
      const Vector3 l = NormalizedFast(light.position - vertex.position);
      const float ndl = Vector3::Dot(l, n);
      if (ndl < 0.0f) continue;
      const Vector3 reflected = n * (2.0f * ndl) - l;
      const float s = Vector3::Dot(reflected, view);
      const float s2 = s * s;
      for (int c = 0; c < 3; ++c) {
        // The lights share only what the constant mirror part leaves over, so both together stay
        // in proportion.
        vertex.diffuse[c] += light.diffuse[c] * materialDiffuse[c] * ndl * (1.0f - kMirrorShare);
        // The fourth power narrows the highlight: s = 0.5 gives 0.0625. It would also turn a
        // negative s positive, hence the sign test.
        if (s > 0.0f) vertex.specular[c] += light.specular[c] * materialSpecular[c] * s2 * s2;
      }
    }
    if (vertex.meteor != nullptr) {
      const Meteor& meteor = *vertex.meteor;
      // The glow grows as the meteor nears: t = 10 adds 1% of its colour per step, t = 1.2 about
      // 69%.
      const float falloff = 1.0f / (meteor.t * meteor.t);
      for (int c = 0; c < 3; ++c) {
        vertex.glow[c] = std::min(vertex.glow[c] + meteor.colour[c] * falloff, 1.0f);
      }
    }
    for (int c = 0; c < 3; ++c) {
      // With the base of 0.15 this leaves glow - 0.05, so without light from elsewhere a faint
      // glow stays dark.
      vertex.specular[c] += vertex.glow[c] - 0.2f;
      // Halves the glow in a little over four steps, so the spot lingers after the impact.
      vertex.glow[c] *= 0.85f;
    }
  }
  for (int c = 0; c < 3; ++c) {
    // The clamping is needed before PackColour, whose bytes wrap around outside 0..1.
    vertex.specular[c] = std::clamp(vertex.specular[c], 0.0f, 1.0f);
    vertex.diffuse[c] = std::min(vertex.diffuse[c], 1.0f);
  }

  D3DTLVERTEX& out = tlVertices[index];
  // Depth ahead of the camera, positive because the camera looks along -z. A point on the axis
  // lands at (halfW, halfH).
  const float cz = -vertex.cameraPos.z;
  const float halfW = static_cast<float>(owner.screenWidth / 2);
  const float halfH = static_cast<float>(owner.screenHeight / 2);
  out.sx = halfW * (vertex.cameraPos.x * owner.projScale / (cz * owner.aspect) + 1.0f);
  out.sy = halfH * (vertex.cameraPos.y * owner.projScale / cz + 1.0f);
  // A linear depth that reaches 1 at 2500 units. DrawStreak uses the same factor, so that meteors
  // sort correctly against the body.
  out.sz = cz * 0.0004f;
  out.rhw = 1.0f;
  out.color = PackColour(vertex.diffuse);
  out.specular = PackColour(vertex.specular);
  out.tu = vertex.u;
  out.tv = vertex.v;
}

void MorphMesh::Draw() {
  // Without a valid earlier step there is nothing to mix, so the latest vertices are shown as they
  // are.
  const std::vector<D3DTLVERTEX>& shown =
      tlBefore.Valid() ? MixVertices(tlBefore.Previous(), tlVertices, FrameAlpha(), tlShown)
                       : tlVertices;
  TheRenderer().Device()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX,
                                               const_cast<D3DTLVERTEX*>(shown.data()), vertexCount,
                                               drawIndices.data(), triangleCount * 3, 0);
}

// Draws a glowing trail between two world points as a flat shape on the screen. It sets no render
// state, so blending is up to the caller.
void MorphMesh::DrawStreak(const Vector3& head, const Vector3& tail, float halfWidth,
                           D3DCOLOR colour) {
  const Matrix34& view = owner.camera.transform;
  Vector3 h = Matrix34::TransformPoint(view, head);
  Vector3 t = Matrix34::TransformPoint(view, tail);
  // Both depths become positive in front of the eye, which the cut and the projection below rely
  // on.
  h.z = -h.z;
  t.z = -t.z;
  if (h.z < kNearestStreakDepth) return;
  // A tail reaching behind the eye is cut where it comes in front of it.
  if (t.z < kNearestStreakDepth) t = h + (t - h) * ((h.z - kNearestStreakDepth) / (h.z - t.z));
  const float halfW = static_cast<float>(owner.screenWidth / 2);
  const float halfH = static_cast<float>(owner.screenHeight / 2);
  auto screenX = [&](const Vector3& c) {
    return halfW * (c.x * owner.projScale / (c.z * owner.aspect) + 1.0f);
  };
  auto screenY = [&](const Vector3& c) { return halfH * (c.y * owner.projScale / c.z + 1.0f); };
  const float hx = screenX(h), hy = screenY(h);
  const float tx = screenX(t), ty = screenY(t);
  // One world unit is as many pixels across as up, whatever the aspect.
  const float width =
      std::clamp(halfWidth * owner.projScale * halfH / h.z, kThinnestStreak, kWidestStreak);
  const float tailWidth = width * kTailWidthShare;
  float ux = tx - hx, uy = ty - hy;
  const float length = std::sqrt(ux * ux + uy * uy);
  // A trail seen end-on shrinks to a point and has no direction; a fixed one avoids a division by
  // almost zero and leaves a small round spot.
  if (length > 0.5f) {
    ux /= length;
    uy /= length;
  } else {
    ux = 1.0f;
    uy = 0.0f;
  }
  const float px = -uy, py = ux;
  // A kite round the head: bright there, nothing at its rim, so the light falls off along the
  // trail and to the sides alike.
  struct Rim {
    float x, y, z;
  };
  // The points run round the outline in order, because neighbouring ones are joined into triangles
  // below.
  const Rim rim[6] = {
      {hx - ux * width, hy - uy * width, h.z},  // ahead of the head
      {hx + px * width, hy + py * width, h.z},
      {tx + px * tailWidth, ty + py * tailWidth, t.z},
      {tx + ux * tailWidth, ty + uy * tailWidth, t.z},  // the tail's end
      {tx - px * tailWidth, ty - py * tailWidth, t.z},
      {hx - px * width, hy - py * width, h.z},
  };
  constexpr D3DCOLOR kNothing = 0xFF000000u;
  D3DTLVERTEX triangles[18];
  // Six triangles meet at the head and make 18 vertices; the remainder joins the last rim point to
  // the first.
  for (int k = 0; k < 6; ++k) {
    const Rim& a = rim[k];
    const Rim& b = rim[(k + 1) % 6];
    triangles[3 * k] = {hx, hy, h.z * 0.0004f, 1.0f, colour, kNothing, 0.0f, 0.0f};
    triangles[3 * k + 1] = {a.x, a.y, a.z * 0.0004f, 1.0f, kNothing, kNothing, 0.0f, 0.0f};
    triangles[3 * k + 2] = {b.x, b.y, b.z * 0.0004f, 1.0f, kNothing, kNothing, 0.0f, 0.0f};
  }
  TheRenderer().Device()->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, triangles, 18, 0);
}

void MorphMesh::DrawMeteors() {
  IDirect3DDevice3* device = TheRenderer().Device();
  // Streaks are still hidden by nearer parts of the body but leave no depth, so they cannot cut
  // holes into each other.
  device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
  const float alpha = tlBefore.Valid() ? FrameAlpha() : 1.0f;
  for (uint32_t m = 0; m < meteorCount; ++m) {
    const Meteor& meteor = meteors[m];
    // A meteor that started again in the last step shows where it starts.
    const bool restarted = meteor.t == meteor.startT;
    const Vector3 head =
        restarted ? meteor.position : MixVector(meteor.previousPosition, meteor.position, alpha);
    // Rebuilds t for the moment shown: alpha 0 gives the value before the last step, alpha 1 the
    // current one.
    const float t = restarted ? meteor.t : meteor.t + meteor.speed * (1.0f - std::min(alpha, 1.0f));
    // It falls straight in along the line through its vertex, so its way in lies straight out
    // from the centre behind it; the trail grows from where it started to its full length.
    const float distanceSquared = head.LengthSquared();
    Vector3 outward{};
    // At the centre itself no direction exists; outward then stays zero and the trail has no
    // length.
    if (distanceSquared > 1e-12f) outward = head * (1.0f / std::sqrt(distanceSquared));
    // The position is the vertex position times t, so dividing by t gives back the vertex's
    // distance from the centre.
    const float vertexDistance = meteor.t > 0.0f ? meteor.position.Length() / meteor.t : 0.0f;
    // From startT = 10 down to t = 6 over a vertex at distance 1, the meteor has travelled 4 and
    // its trail is 3 + 4 = 7 long.
    const float travelled = std::max(0.0f, (meteor.startT - t) * vertexDistance);
    const float trail = std::min(kTrailLength, kShortestTrail + travelled);
    DrawStreak(head, head + outward * trail, kStreakHalfWidth, PackColour(meteor.colour));
    // A white-hot core at the head.
    DrawStreak(head, head + outward * (trail * kCoreLengthShare),
               kStreakHalfWidth * kCoreWidthShare, kCoreColour);
  }
  device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
}
