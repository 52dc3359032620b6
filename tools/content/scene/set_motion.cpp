// What moves: the camera's flight, the torch, the moving objects with their meshes and tracks,
// and the banner posed by its bones.
#include <algorithm>
#include <array>
#include <cmath>

#include "content/scene/set_parts.h"

namespace content::scene {

const Vec3 kTorchOnWall{-36, -330, 226};

namespace {

// --- Meshes of the moving objects, in their nodes' frames --------------------------------------

Patch Sphere(Vec3 c, double r, int material, int sides = 12) {
  Patch patch;
  patch.surface = [=](double s, double t) {
    const double a = 2 * kPi * s, b = kPi * (t - 0.5);
    const Vec3 n{std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b)};
    return SurfacePoint{c + n * r, n};
  };
  patch.cellsS = sides;
  patch.cellsT = sides / 2;
  patch.material = material;
  patch.tile = 2 * kPi * r;
  patch.lightmapped = false;
  return patch;
}

std::vector<Patch> Unlit(std::vector<Patch> patches) {
  for (Patch& p : patches) p.lightmapped = false;
  return patches;
}

std::vector<Patch> RingMesh(double radius, int material) {
  std::vector<Patch> patches;
  for (int k = 0; k < 12; ++k) {
    const double a = 2 * kPi * k / 12;
    const double x = radius * std::cos(a), y = radius * std::sin(a);
    Add(patches, Unlit(Box({x - 4, y - 4, -2}, {x + 4, y + 4, 2}, material, 40, 8, false)));
    Add(patches, Unlit(Box({x - 1.5, y - 1.5, 2}, {x + 1.5, y + 1.5, 9}, kGhost, 40, 8, false)));
  }
  Add(patches, Unlit(Box({-1, -1, 0}, {1, 1, 40}, kIron, 40, 16, false)));
  return patches;
}

std::vector<Patch> BladeMesh() {
  std::vector<Patch> patches = Unlit(Box({-1, -1, -36}, {1, 1, 0}, kIron, 40, 16, false));
  Add(patches, Unlit(Box({-16, -1.5, -46}, {16, 1.5, -36}, kIron, 40, 32, false)));
  Add(patches, Unlit(Box({-10, -0.8, -50}, {10, 0.8, -46}, kGold, 40, 16, false)));
  return patches;
}

std::vector<Patch> BatMesh() {
  std::vector<Patch> patches;
  patches.push_back(Sphere({0, 0, 0}, 3, kIron, 8));
  const Patch left = Quad({0, -2, 0}, {0, 2, 0}, {-14, 4, 4}, {-12, -6, 3}, kIron, 100, 16);
  const Patch right = Quad({0, 2, 0}, {0, -2, 0}, {12, -6, 3}, {14, 4, 4}, kIron, 100, 16);
  patches.push_back(left);
  patches.push_back(right);
  return Unlit(patches);
}

std::vector<Patch> GhostMesh() {
  std::vector<Patch> patches;
  patches.push_back(Sphere({0, 0, 14}, 7, kGhost, 12));
  Patch veil;
  veil.surface = [](double s, double t) {
    const double a = 2 * kPi * s;
    const double r = 7 + 5 * t + 1.5 * std::sin(6 * a) * t;
    const Vec3 n{std::cos(a), std::sin(a), 0.3};
    return SurfacePoint{{r * std::cos(a), r * std::sin(a), 14 - 30 * t}, n};
  };
  veil.cellsS = 24;
  veil.cellsT = 3;
  veil.material = kGhost;
  veil.tile = 40;
  veil.lightmapped = false;
  patches.push_back(veil);
  return patches;
}

std::vector<Patch> RelicMesh() {
  std::vector<Patch> patches = Unlit(Box({-1.5, -1.5, -12}, {1.5, 1.5, 12}, kGold, 40, 8, false));
  Add(patches, Unlit(Box({-8, -1.5, 3}, {8, 1.5, 6}, kGold, 40, 8, false)));
  patches.push_back(Sphere({0, 0, 0}, 3.5, kGhost, 8));
  return patches;
}

// --- The flight --------------------------------------------------------------------------------

Quat Rotation(Vec3 axis, double angle) { return ToQuat(RotationAbout(axis, angle)); }

struct Waypoint {
  int key;
  Vec3 position;
  Vec3 target;
};

// The camera's flight: key, eye and the point it looks at.
const std::vector<Waypoint>& Flight() {
  static const std::vector<Waypoint> flight = {
      {0, {45, -185, 205}, {-30, 70, 205}},       {200, {60, -70, 205}, {-30, 75, 205}},
      {330, {25, -45, 210}, {5, 75, 226}},        {450, {-15, -55, 212}, {45, 20, 232}},
      {560, {-60, -95, 212}, {-60, -150, 212}},   {700, {-150, -100, 218}, {-20, -190, 215}},
      {800, {-60, -105, 214}, {0, -200, 212}},    {900, {0, -150, 212}, {0, -300, 212}},
      {990, {0, -225, 210}, {0, -330, 215}},      {1080, {26, -262, 210}, {-5, -350, 216}},
      {1170, {24, -278, 211}, {-22, -350, 218}},  {1260, {0, -385, 206}, {0, -480, 175}},
      {1400, {0, -468, 162}, {0, -560, 135}},     {1500, {0, -545, 122}, {-20, -650, 125}},
      {1650, {0, -640, 125}, {-160, -675, 130}},  {1800, {-130, -640, 130}, {-110, -790, 125}},
      {1950, {-120, -745, 128}, {60, -745, 130}}, {2055, {60, -740, 128}, {150, -650, 135}},
      {2150, {95, -735, 142}, {0, -790, 190}},    {2300, {15, -710, 152}, {0, -795, 200}},
      {2399, {0, -712, 160}, {0, -797, 205}},
  };
  return flight;
}

// Hermite through the waypoints with time-aware tangents; zero tangents where the camera holds.
Vec3 FlightCurve(double key, Vec3 Waypoint::*field) {
  const std::vector<Waypoint>& w = Flight();
  size_t i = 0;
  while (i + 2 < w.size() && key >= w[i + 1].key) ++i;
  const double span = w[i + 1].key - w[i].key;
  const double u = std::clamp((key - w[i].key) / span, 0.0, 1.0);
  auto tangent = [&](size_t k) -> Vec3 {
    if (k == 0 || k + 1 >= w.size()) return {};
    const Vec3 prev = w[k - 1].*field, here = w[k].*field, next = w[k + 1].*field;
    if (Length(here - prev) < 1e-9 || Length(next - here) < 1e-9) return {};
    return (next - prev) * (1.0 / (w[k + 1].key - w[k - 1].key));
  };
  const Vec3 p0 = w[i].*field, p1 = w[i + 1].*field;
  const Vec3 m0 = tangent(i) * span, m1 = tangent(i + 1) * span;
  const double u2 = u * u, u3 = u2 * u;
  return p0 * (2 * u3 - 3 * u2 + 1) + m0 * (u3 - 2 * u2 + u) + p1 * (-2 * u3 + 3 * u2) +
         m1 * (u3 - u2);
}

// Camera frame: x to the right, y up, looking along -z.
Mat3 CameraBasis(Vec3 eye, Vec3 target) {
  const Vec3 forward = Normalized(target - eye);
  const Vec3 right = Normalized(Cross(forward, {0, 0, 1}));
  const Vec3 up = Cross(right, forward);
  return FromColumns(right, up, -forward);
}

// Where the torch's flame is carried: low at the right, far enough ahead that the flame stays a
// flame rather than a blob over the view; it sways with the walk so it reads as carried, not
// pinned to the glass. Offsets are in the camera's frame (x right, y up, z back).
const Vec3 kFlameInHand{30, -19, -106};

Vec3 HandSway(double k) {
  return {3 * std::sin(0.045 * k), 2.5 * std::fabs(std::sin(0.09 * k)), 0};
}

Vec3 TorchInHand(double k) {
  const Vec3 eye = FlightCurve(k, &Waypoint::position);
  const Mat3 basis = CameraBasis(eye, FlightCurve(k, &Waypoint::target));
  const Vec3 flame = eye + Apply(basis, kFlameInHand + HandSway(k));
  // The eye goes low in the crypt: the hand keeps the flame a hand's height over its floor.
  constexpr double kCryptFloor = 100, kLowestFlame = kCryptFloor + 16;
  return {flame.x, flame.y, std::max(flame.z, kLowestFlame)};
}

// The torch's own frame has its flame at the origin and its stick along -z. On the bracket it
// leans a little out from the corridor's west wall.
Mat3 TorchTurnOnWall() { return RotationAbout({0, 1, 0}, 0.12); }

// In the hand the stick rises from the lower right of the view toward the flame, leaning left
// and away, and swings a little with the walk's sway.
Mat3 TorchTurnInHand(double k) {
  const Vec3 eye = FlightCurve(k, &Waypoint::position);
  const Mat3 basis = CameraBasis(eye, FlightCurve(k, &Waypoint::target));
  const Mat3 swing = RotationAbout({0, 0, 1}, 0.08 * std::sin(0.045 * k));
  const Vec3 axis = Normalized(Apply(swing, Vec3{-0.42, 0.85, -0.3}));
  const Vec3 side = Normalized(Cross(Vec3{0, 0, 1}, axis));
  return Multiply(basis, FromColumns(side, Cross(axis, side), axis));
}

// The demo lights the torch's flame at key 1150: it burns on its bracket, in view, a moment
// before the hand takes it.
constexpr double kTorchTaken = 1175;
constexpr double kTorchInHand = 1225;

Quat Slerp(Quat a, Quat b, double t) {
  double dot = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
  if (dot < 0) {
    b = {-b.w, -b.x, -b.y, -b.z};
    dot = -dot;
  }
  double wa = 1 - t, wb = t;
  if (dot < 0.9995) {
    const double angle = std::acos(dot);
    wa = std::sin((1 - t) * angle) / std::sin(angle);
    wb = std::sin(t * angle) / std::sin(angle);
  }
  const Quat q{wa * a.w + wb * b.w, wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z};
  const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  return {q.w / n, q.x / n, q.y / n, q.z / n};
}

struct Mover {
  std::string name;
  std::vector<Patch> mesh;
  std::function<Key(double)> track;
};

// The demo draws moving objects with white vertices and no lightmap, so their light is painted:
// each face takes the shaded copy of its picture, at the band its normal earns from a light above
// and in front (in the object's own frame, so the light turns with it, as painted light does).
// Within a band the coordinates keep their course, so neighbouring faces of one band join.
void ShadeMovingObject(Object& object, const std::vector<Material>& materials) {
  const std::pair<int, int> shaded[] = {
      {kIron, kIronShaded}, {kGold, kGoldShaded}, {kGhost, kGhostShaded}};
  const Vec3 light = Normalized(Vec3{0.35, -0.45, 0.82});
  for (Face& face : object.faces) {
    const std::string& name = object.materialNames[static_cast<size_t>(face.slot)];
    int to = -1;
    for (const auto& [from, into] : shaded) {
      if (materials[from].name == name) to = into;
    }
    if (to < 0) continue;
    const Vec3 a = object.vertices[static_cast<size_t>(face.index[0])];
    const Vec3 b = object.vertices[static_cast<size_t>(face.index[1])];
    const Vec3 c = object.vertices[static_cast<size_t>(face.index[2])];
    const Vec3 normal = Normalized(Cross(b - a, c - a));
    const double lit = 0.35 + 0.65 * (0.5 + 0.5 * Dot(normal, light));  // wrapped, never black
    const int band =
        std::clamp(static_cast<int>(std::lround((lit - ShadeOfBand(0)) / (1.0 - ShadeOfBand(0)) *
                                                (kShadeBands - 1))),
                   0, kShadeBands - 1);
    float* v[3] = {&face.uv[1], &face.uv[3], &face.uv[5]};
    const double mean = (*v[0] + *v[1] + *v[2]) / 3.0;
    double reach = 0.0;
    for (float* p : v) reach = std::max(reach, std::fabs(*p - mean));
    const double squeeze = std::min(1.0, 0.45 / std::max(reach, 1e-9));
    const double margin = 0.03 + reach * squeeze;
    const double centre = std::clamp(mean - std::floor(mean), margin, 1.0 - margin);
    for (float* p : v) {
      *p = static_cast<float>((band + centre + (*p - mean) * squeeze) / kShadeBands);
    }
    const auto slot =
        std::find(object.materialNames.begin(), object.materialNames.end(), materials[to].name);
    face.slot = static_cast<int32_t>(slot - object.materialNames.begin());
    if (slot == object.materialNames.end()) object.materialNames.push_back(materials[to].name);
  }
}

Group MovingGroup(const std::vector<Mover>& movers, const std::vector<Material>& materials) {
  Group group;
  for (const Mover& mover : movers) {
    group.nodes.push_back({mover.name, Track(mover.track)});
    group.objects.push_back(
        ToObject(mover.mesh, {}, materials, 512, static_cast<int>(group.nodes.size()) - 1));
    ShadeMovingObject(group.objects.back(), materials);
  }
  return group;
}

// The banner in the crypt: a cloth of 4 x 8 cells hung from the altar's pole, posed by a chain
// of five bones; rows at a bone follow it alone, rows between two bones blend them.
void AddBanner(Group& group, const std::vector<Material>& materials) {
  constexpr int kBones = 5;
  constexpr double kTop = 250, kDrop = 22.5, kY = -794.5;
  Patch cloth = Quad({25, kY, kTop - 90}, {-25, kY, kTop - 90}, {-25, kY, kTop}, {25, kY, kTop},
                     kBanner, 100, 1);
  cloth.cellsS = 4;
  cloth.cellsT = 8;
  cloth.lightmapped = false;
  cloth.tile = 1;  // the picture once over the cloth
  group.nodes.push_back({"Estandarte", StillTrack({})});
  Object banner = ToObject({cloth}, {}, materials, 512, static_cast<int>(group.nodes.size()) - 1);
  // One picture over the cloth, its top row at the pole; s runs left to right as seen.
  const int columns = cloth.cellsS + 1;
  for (Face& face : banner.faces) {
    for (int c = 0; c < 3; ++c) {
      face.uv[2 * c] = static_cast<float>(face.index[c] % columns) / cloth.cellsS;
      face.uv[2 * c + 1] = 1.0f - static_cast<float>(face.index[c] / columns) / cloth.cellsT;
    }
  }
  banner.skinned = true;

  group.hasSkin = true;
  group.skin.object = static_cast<int32_t>(group.objects.size());
  const int stride = cloth.cellsS + 1;
  for (int b = 0; b < kBones; ++b) {
    Bone bone;
    bone.node = static_cast<int32_t>(group.nodes.size());
    group.nodes.push_back({"Hueso estandarte " + std::to_string(b + 1), Track([b](double t) {
                             Mat3 r;
                             Vec3 p{0, kY, kTop};
                             for (int k = 0; k <= b; ++k) {
                               if (k > 0) p = p + Apply(r, {0, 0, -kDrop});
                               const double swing = 0.035 + 0.035 * std::sin(0.075 * t - 0.8 * k);
                               const double twist = 0.02 * std::sin(0.05 * t - 1.1 * k);
                               r = Multiply(r, Multiply(RotationAbout({0, 0, 1}, twist),
                                                        RotationAbout({1, 0, 0}, swing)));
                             }
                             return Key{ToQuat(r), p};
                           })});
    const Vec3 rest{0, kY, kTop - kDrop * b};
    for (int j = 0; j <= cloth.cellsT; ++j) {
      const int fromTop = cloth.cellsT - j;  // rows 0, 2, 4, 6, 8 from the top hold the bones
      const bool own = fromTop == 2 * b;
      const bool between = fromTop % 2 == 1 && (fromTop / 2 == b || fromTop / 2 + 1 == b);
      if (!own && !between) continue;
      for (int i = 0; i <= cloth.cellsS; ++i) {
        const int v = j * stride + i;
        bone.influences.push_back({banner.vertices[v] - rest, v, own ? 1.0f : 0.5f, own});
      }
    }
    group.skin.bones.push_back(std::move(bone));
  }
  group.objects.push_back(std::move(banner));
}

// The torch: a stick with a wrapped head under its flame, in the torch's own frame (flame at the
// origin, stick along -z). The draw table has no free window for one more moving object, so the
// stick rides in the group's skinned object, on a bone of its own that follows the torch; the
// skinned object is drawn at every moment, on the bracket as in the hand. Its picture carries the
// flame's light: the head glows, the wood darkens away from it.
void AddTorchStick(Group& group, const std::vector<Material>& materials) {
  struct Ring {
    double z, radius, v;
  };
  static constexpr Ring kProfile[] = {
      {2.5, 0.0, 0.0},     {2.0, 1.7, 0.03},  {0.0, 2.4, 0.09},
      {-3.5, 2.4, 0.17},   {-5.0, 1.8, 0.22}, {-6.5, 1.8, 0.28},
      {-6.5, 1.45, 0.285}, {-30.0, 1.2, 1.0}, {-30.0, 0.0, 1.0},
  };
  constexpr int kSides = 8;
  constexpr int kRings = sizeof(kProfile) / sizeof(kProfile[0]);

  Object& object = group.objects[static_cast<size_t>(group.skin.object)];
  const auto slot = static_cast<int32_t>(object.materialNames.size());
  object.materialNames.push_back(materials[kTorch].name);

  Bone bone;
  bone.node = static_cast<int32_t>(group.nodes.size());
  group.nodes.push_back({"Hueso antorcha", Track(TorchKey)});
  const Key rest = TorchKey(0);
  const Mat3 turn = ToMatrix(rest.rotation);
  // Vertex (ring, side); a ring of radius 0 is one point.
  std::vector<std::array<int32_t, kSides>> index(kRings);
  for (int r = 0; r < kRings; ++r) {
    for (int side = 0; side < kSides; ++side) {
      if (kProfile[r].radius == 0.0 && side > 0) {
        index[r][side] = index[r][0];
        continue;
      }
      const double a = 2 * kPi * side / kSides;
      const Vec3 local{kProfile[r].radius * std::cos(a), kProfile[r].radius * std::sin(a),
                       kProfile[r].z};
      index[r][side] = static_cast<int32_t>(object.vertices.size());
      object.vertices.push_back(rest.position + Apply(turn, local));
      bone.influences.push_back({local, index[r][side], 1.0f, true});
    }
  }
  for (int r = 0; r + 1 < kRings; ++r) {
    for (int side = 0; side < kSides; ++side) {
      const int next = (side + 1) % kSides;
      const float u0 = static_cast<float>(side) / kSides;
      const float u1 = static_cast<float>(side + 1) / kSides;
      const float v0 = static_cast<float>(kProfile[r].v),
                  v1 = static_cast<float>(kProfile[r + 1].v);
      // Wound to face outward (down the stick, then round it).
      const std::array<int32_t, 4> quad = {index[r][side], index[r + 1][side], index[r + 1][next],
                                           index[r][next]};
      const std::array<float, 8> uv = {u0, v0, u0, v1, u1, v1, u1, v0};
      static constexpr int kTriangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
      for (const auto& corners : kTriangles) {
        Face face;
        face.slot = slot;
        for (int c = 0; c < 3; ++c) {
          face.index[c] = quad[corners[c]];
          face.uv[2 * c] = uv[2 * corners[c]];
          face.uv[2 * c + 1] = uv[2 * corners[c] + 1];
        }
        // A fan's point gives one of the two triangles no area: leave it out.
        if (face.index[0] == face.index[1] || face.index[1] == face.index[2] ||
            face.index[0] == face.index[2]) {
          continue;
        }
        object.faces.push_back(face);
      }
    }
  }
  group.skin.bones.push_back(std::move(bone));
}

}  // namespace

std::vector<Key> StillTrack(Vec3 position) {
  return std::vector<Key>(kSceneKeys, Key{Quat{}, position});
}

std::vector<Key> Track(const std::function<Key(double t)>& at) {
  std::vector<Key> keys(kSceneKeys);
  for (int k = 0; k < kSceneKeys; ++k) keys[k] = at(k);
  return keys;
}

Key CameraKey(double k) {
  const Vec3 eye = FlightCurve(k, &Waypoint::position);
  return {ToQuat(CameraBasis(eye, FlightCurve(k, &Waypoint::target))), eye};
}

Key TorchKey(double k) {
  if (k <= kTorchTaken) return {ToQuat(TorchTurnOnWall()), kTorchOnWall};
  if (k >= kTorchInHand) return {ToQuat(TorchTurnInHand(k)), TorchInHand(k)};
  const double u = (k - kTorchTaken) / (kTorchInHand - kTorchTaken);
  const double smooth = u * u * (3 - 2 * u);
  return {Slerp(ToQuat(TorchTurnOnWall()), ToQuat(TorchTurnInHand(kTorchInHand)), smooth),
          Lerp(kTorchOnWall, TorchInHand(kTorchInHand), smooth)};
}

std::vector<Group> MovingGroups(const std::vector<Material>& materials) {
  // Hall: the chandelier, the censer, the orb round a column and the globe on its pedestal.
  const std::vector<Mover> hall = {
      {"Lampara movil", RingMesh(30, kIron),
       [](double t) {
         return Key{Rotation({0, 0, 1}, 0.004 * t), {0, -60, 250}};
       }},
      {"Incensario movil",
       [] {
         std::vector<Patch> m = Unlit(Box({-0.6, -0.6, -54}, {0.6, 0.6, 0}, kIron, 60, 16, false));
         m.push_back(Sphere({0, 0, -60}, 6, kGold));
         return m;
       }(),
       [](double t) {
         return Key{Rotation({1, 0, 0}, 0.45 * std::sin(0.05 * t)), {70, 15, 300}};
       }},
      {"Orbe movil",
       {Sphere({0, 0, 0}, 4, kGhost, 10)},
       [](double t) {
         const double a = 0.02 * t;
         return Key{Rotation({0, 0, 1}, 3 * a),
                    {45 * std::cos(a), -60 + 45 * std::sin(a), 226 + 8 * std::sin(2 * a)}};
       }},
      {"Globo movil",
       {Sphere({0, 0, 0}, 9, kGold, 14)},
       [](double t) {
         return Key{Rotation({0.3, 0, 1}, 0.02 * t), {-60, -150, 215}};
       }},
  };
  // Corridor and crypt: a ghost while the torch burns, the relic at the end, the pendulum.
  const std::vector<Mover> corridor = {
      {"Fantasma movil", GhostMesh(),
       [](double t) {
         const double a = 0.012 * t;
         return Key{Rotation({0, 0, 1}, a + kPi / 2),
                    {40 * std::cos(a), -700 + 30 * std::sin(a), 160 + 10 * std::sin(0.05 * t)}};
       }},
      {"Reliquia movil", RelicMesh(),
       [](double t) {
         return Key{Rotation({0, 0, 1}, 0.03 * t), {0, -781, 165 + 4 * std::sin(0.06 * t)}};
       }},
      {"Pendulo movil", BladeMesh(),
       [](double t) {
         return Key{Rotation({0, 1, 0}, 0.7 * std::sin(0.055 * t)), {0, -264, 276}};
       }},
  };
  // Crypt: the candle wheel until the relic rises, the bat, and the banner.
  const std::vector<Mover> crypt = {
      {"Rueda movil", RingMesh(26, kGold),
       [](double t) {
         return Key{Rotation({0, 0, 1}, -0.006 * t), {0, -660, 232}};
       }},
      {"Murcielago movil", BatMesh(),
       [](double t) {
         const bool hall = t <= 1080;
         const Vec3 centre = hall ? Vec3{0, -70, 262} : Vec3{0, -700, 225};
         const double a = 0.045 * t;
         const Vec3 p = centre + Vec3{(hall ? 70 : 45) * std::cos(a),
                                      (hall ? 55 : 40) * std::sin(a), 6 * std::sin(3 * a)};
         const Mat3 heading = RotationAbout({0, 0, 1}, a);
         const Mat3 bank = RotationAbout({0, 1, 0}, 0.35 * std::sin(0.9 * t));
         return Key{ToQuat(Multiply(heading, bank)), p};
       }},
  };
  std::vector<Group> groups = {MovingGroup(hall, materials), MovingGroup(corridor, materials),
                               MovingGroup(crypt, materials)};
  AddBanner(groups[2], materials);
  AddTorchStick(groups[2], materials);
  return groups;
}

}  // namespace content::scene
