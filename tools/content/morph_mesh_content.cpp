// The sky effect's morphing body: a sphere subdivided from an icosahedron, and key frames that
// move its vertices along their directions (a spiky star, a rounded cube, a twisted lobed blob, a
// ribbed pumpkin) so that any two blend smoothly into each other.
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "content/sky_content.h"

namespace content {
namespace {

constexpr float kRadius = 22.0f;
// Each level splits every triangle into four and adds one vertex per edge: 20 triangles and 12
// vertices become 1280 and 642 after three levels.
constexpr int kSubdivisions = 3;

struct P3 {
  double x, y, z;
};

P3 Add(P3 a, P3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
P3 Sub(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P3 Scale(P3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(P3 a, P3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
P3 Cross(P3 a, P3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The length must not be zero. That holds here, as it only gets the corners and the sums of two
// neighbouring directions, which never cancel out.
P3 Unit(P3 a) { return Scale(a, 1.0 / std::sqrt(Dot(a, a))); }

struct Sphere {
  std::vector<P3> directions;
  std::vector<uint32_t> triangles;
};

Sphere Icosphere() {
  const double g = (1.0 + std::sqrt(5.0)) / 2.0;
  Sphere s;
  const P3 corners[12] = {{-1, g, 0}, {1, g, 0}, {-1, -g, 0}, {1, -g, 0},
                          {0, -1, g}, {0, 1, g}, {0, -1, -g}, {0, 1, -g},
                          {g, 0, -1}, {g, 0, 1}, {-g, 0, -1}, {-g, 0, 1}};
  for (const P3& c : corners) s.directions.push_back(Unit(c));
  s.triangles = {0, 11, 5,  0, 5,  1, 0, 1, 7, 0, 7,  10, 0, 10, 11, 1, 5, 9, 5, 11,
                 4, 11, 10, 2, 10, 7, 6, 7, 1, 8, 3,  9,  4, 3,  4,  2, 3, 2, 6, 3,
                 6, 8,  3,  8, 9,  4, 9, 5, 2, 4, 11, 6,  2, 10, 8,  6, 7, 9, 8, 1};
  for (int level = 0; level < kSubdivisions; ++level) {
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> middles;
    // Two triangles share each edge and walk it in opposite directions. Ordering the pair makes
    // both find the same middle vertex; otherwise the surface would have doubled vertices along
    // its seams.
    auto middle = [&](uint32_t a, uint32_t b) {
      const auto key = std::minmax(a, b);
      const auto found = middles.find(key);
      if (found != middles.end()) return found->second;
      const uint32_t index = static_cast<uint32_t>(s.directions.size());
      s.directions.push_back(Unit(Add(s.directions[a], s.directions[b])));
      middles[key] = index;
      return index;
    };
    std::vector<uint32_t> finer;
    for (size_t k = 0; k < s.triangles.size(); k += 3) {
      const uint32_t a = s.triangles[k], b = s.triangles[k + 1], c = s.triangles[k + 2];
      const uint32_t ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
      // Three corner triangles and the middle one, in the parent's winding.
      finer.insert(finer.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
    }
    s.triangles = std::move(finer);
  }
  // Outward cross products, whatever order the table gave.
  for (size_t k = 0; k < s.triangles.size(); k += 3) {
    const P3 a = s.directions[s.triangles[k]];
    const P3 n =
        Cross(Sub(s.directions[s.triangles[k + 1]], a), Sub(s.directions[s.triangles[k + 2]], a));
    // On a sphere around the origin a corner also points outward, so a negative dot product means
    // the triangle faces inward. Swapping two corners turns it round.
    if (Dot(n, a) < 0.0) std::swap(s.triangles[k + 1], s.triangles[k + 2]);
  }
  return s;
}

P3 Star(P3 d, const std::vector<P3>& spikes) {
  double r = 0.78;
  // A vertex on a spike reaches about 0.78 + 0.75 = 1.53; 20 degrees away it is down to about
  // 1.09. The clamp matters because the power is even: without it the spike on the far side would
  // count too.
  for (const P3& spike : spikes) r += 0.75 * std::pow(std::max(0.0, Dot(d, spike)), 14.0);
  return Scale(d, r);
}

P3 RoundedCube(P3 d) {
  const double p = 6.0;
  // The 6-norm of the direction: 1 along an axis, so the face centre lies at 0.88, and about 0.69
  // along a diagonal, so the corner lies at about 1.27.
  const double m = std::pow(
      std::pow(std::fabs(d.x), p) + std::pow(std::fabs(d.y), p) + std::pow(std::fabs(d.z), p),
      1.0 / p);
  return Scale(d, 0.88 / m);
}

P3 TwistedBlob(P3 d) {
  const double phi = std::atan2(d.y, d.x);
  // Three lobes around z, with radius 0.68 to 1.12. The z term shifts their phase with height, so
  // they wind even before the twist.
  const double r = 0.9 + 0.22 * std::cos(3.0 * phi + 2.5 * d.z);
  P3 p = Scale(d, r);
  p.z *= 1.25;
  // The angle follows the stretched height, so top and bottom turn in opposite directions.
  const double twist = 0.9 * p.z;
  return {p.x * std::cos(twist) - p.y * std::sin(twist),
          p.x * std::sin(twist) + p.y * std::cos(twist), p.z};
}

P3 Pumpkin(P3 d) {
  const double phi = std::atan2(d.x, d.z);
  // Eight ribs around y. The last factor fades them out towards the poles, where phi has no
  // meaning and ribs would tear the surface.
  const double r = 1.0 + 0.12 * std::cos(8.0 * phi) * (1.0 - d.y * d.y);
  P3 p = Scale(d, r);
  p.y *= 0.72;
  return p;
}

}  // namespace

MorphMeshShape BuildMorphMeshShape() {
  const Sphere sphere = Icosphere();
  // Icosphere stores its 12 corners first and only appends after them, so these are still the
  // icosahedron's corners.
  std::vector<P3> spikes(sphere.directions.begin(), sphere.directions.begin() + 12);
  MorphMeshShape shape;
  shape.vertexCount = static_cast<uint32_t>(sphere.directions.size());
  const int kFrames = 5;
  shape.frameCount = kFrames;
  for (int frame = 0; frame < kFrames; ++frame) {
    // Every frame walks the directions in the same order, so vertex i is the same point of the
    // body in all frames, and one triangle list and one edge list serve them all. Frame 0 stays
    // the plain sphere.
    for (const P3& d : sphere.directions) {
      P3 p = d;
      switch (frame) {
        case 1:
          p = Star(d, spikes);
          break;
        case 2:
          p = RoundedCube(d);
          break;
        case 3:
          p = TwistedBlob(d);
          break;
        case 4:
          p = Pumpkin(d);
          break;
        default:
          break;
      }
      for (double c : {p.x, p.y, p.z}) shape.positions.push_back(static_cast<float>(c * kRadius));
    }
  }
  shape.triangles = sphere.triangles;
  std::map<std::pair<uint32_t, uint32_t>, bool> seen;
  for (size_t k = 0; k < shape.triangles.size(); k += 3) {
    for (int side = 0; side < 3; ++side) {
      const uint32_t a = shape.triangles[k + side];
      const uint32_t b = shape.triangles[k + (side + 1) % 3];
      // Emplace succeeds only the first time an edge is met, so the 1280 triangles give 1920 edges
      // rather than 3840.
      if (seen.emplace(std::minmax(a, b), true).second)
        shape.edges.insert(shape.edges.end(), {a, b});
    }
  }
  return shape;
}

// Writes 32-bit counts and raw four-byte arrays in the byte order of the machine that runs it. The
// positions carry no count of their own: it is frames times vertices times 3. The built shape
// takes 69256 bytes.
std::vector<uint8_t> EncodeMorphMesh(const MorphMeshShape& shape) {
  std::vector<uint8_t> out;
  auto put = [&out](const void* data, size_t n) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + n);
  };
  auto putCount = [&](size_t n) {
    const uint32_t value = static_cast<uint32_t>(n);
    put(&value, 4);
  };
  putCount(shape.frameCount);
  putCount(shape.vertexCount);
  put(shape.positions.data(), shape.positions.size() * 4);
  putCount(shape.triangles.size() / 3);
  put(shape.triangles.data(), shape.triangles.size() * 4);
  putCount(shape.edges.size() / 2);
  put(shape.edges.data(), shape.edges.size() * 4);
  return out;
}

}  // namespace content
