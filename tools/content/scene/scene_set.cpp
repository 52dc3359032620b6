#include "content/scene/scene_set.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace content::scene {
namespace {

constexpr double kPi = 3.14159265358979323846;

enum : int {
  kStone,
  kFloor,
  kBrick,
  kMarble,
  kWood,
  kSoot,
  kEmbers,
  kIron,
  kGold,
  kGhost,
  kBanner,
  kStoneOld,
  kGlass,
};

std::vector<Material> Materials() {
  // Paths as the modelling package stored them; the demo keeps the file's base name as ".tga".
  const char* lm = "C:\\kk4\\lightmaps\\kk4_lm.bmp";
  return {
      {"Muro piedra", "C:\\kk4\\maps\\stone.jpg", lm, kModeLightmapped},
      {"Suelo losas", "C:\\kk4\\maps\\losas.bmp", lm, kModeLightmapped},
      {"Techo ladrillo", "C:\\kk4\\maps\\ladrillo.png", lm, kModeLightmapped},
      {"Columna marmol", "D:/texturas/marmol.jpg", lm, kModeLightmapped},
      {"Madera", "C:\\kk4\\maps\\madera.jpg", lm, kModeLightmapped},
      {"Hollin", "C:\\kk4\\maps\\hollin.bmp", lm, kModeLightmapped},
      {"Brasas", "C:\\kk4\\maps\\brasas.jpg", "", kModeTextured},
      {"Hierro", "C:\\kk4\\maps\\hierro.jpg", "", kModeTextured},
      {"Oro", "oro.jpg", "", kModeTextured},
      {"Fantasma", "C:\\kk4\\maps\\fantasma.png", "", kModeTextured},
      {"Estandarte", "C:\\kk4\\maps\\estandarte.jpg", "", kModeTextured},
      // An older copy of the stone material: the first of a name is the one used.
      {"Muro piedra", "C:\\kk4\\old\\stone.png", lm, kModeLightmapped},
      {"Vidriera", "C:\\kk4\\maps\\vidriera.jpg", "", kModeTextured},
  };
}

// --- Surfaces of the set --------------------------------------------------------------------

// An upright wall from (x0, y0) to (x1, y1) with normal (dy, -dx): it faces the room that lies
// on the right of someone walking along it.
Patch Wall(double x0, double y0, double x1, double y1, double z0, double z1, int material) {
  return Quad({x0, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y0, z1}, material, 40.0);
}

Patch FloorQuad(double x0, double y0, double x1, double y1, double z, int material, double cell) {
  return Quad({x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}, material, cell, 48.0);
}

Patch CeilingQuad(double x0, double y0, double x1, double y1, double z, int material) {
  return Quad({x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}, material, 40.0, 32.0);
}

// The wall above an arched opening of half-width r whose arch springs at zSpring, at the plane
// y = y, running from x = from to x = -from (the sign of `from` picks the side it faces).
Patch ArchHead(double y, double from, double zSpring, double zTop, int material) {
  Patch patch;
  const double r = std::fabs(from);
  const Vec3 normal = from > 0 ? Vec3{0, 1, 0} : Vec3{0, -1, 0};
  patch.surface = [=](double s, double t) {
    const double x = from - 2 * from * s;
    const double arch = zSpring + std::sqrt(std::max(0.0, r * r - x * x));
    return SurfacePoint{{x, y, arch + (zTop - arch) * t}, normal};
  };
  patch.cellsS = 8;
  patch.cellsT = 2;
  patch.material = material;
  patch.tile = 64;
  return patch;
}

// A half-cylinder vault over x in [-r, r], springing at zSpring, from y0 to y1, seen from below.
Patch Vault(double r, double zSpring, double y0, double y1, int material, double tile = 32) {
  Patch patch;
  patch.surface = [=](double s, double t) {
    const double a = kPi * s;
    const Vec3 out{std::cos(a), 0, std::sin(a)};
    return SurfacePoint{{r * out.x, y0 + (y1 - y0) * t, zSpring + r * out.z}, -out};
  };
  patch.cellsS = 10;
  patch.cellsT = std::max(1, static_cast<int>(std::ceil(std::fabs(y1 - y0) / 40)));
  patch.material = material;
  patch.tile = tile;
  return patch;
}

// The flat side of an arch rib: a half ring between radii r0 < r1 at the plane y, facing ny.
Patch RibSide(double y, double r0, double r1, double zSpring, double ny, int material) {
  Patch patch;
  patch.surface = [=](double s, double t) {
    const double a = kPi * (ny > 0 ? 1 - s : s);
    const double r = r1 + (r0 - r1) * t;
    return SurfacePoint{{r * std::cos(a), y, zSpring + r * std::sin(a)}, {0, ny, 0}};
  };
  patch.cellsS = 8;
  patch.cellsT = 1;
  patch.material = material;
  patch.tile = 32;
  return patch;
}

void Add(std::vector<Patch>& to, std::vector<Patch> more) {
  to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

SetObject Column(const std::string& name, double x, double y, double z0, double z1, double r) {
  SetObject column{name, {x, y, z0}, {}};
  Add(column.patches, Box({x - r - 3, y - r - 3, z0}, {x + r + 3, y + r + 3, z0 + 7}, kStone, 40));
  column.patches.push_back(Cylinder({x, y, z0 + 7}, r, z1 - z0 - 25, kMarble, 16, 48));
  Add(column.patches,
      Box({x - r - 4, y - r - 4, z1 - 18}, {x + r + 4, y + r + 4, z1}, kStone, 40, 64, false));
  return column;
}

std::vector<SetObject> Hall() {
  std::vector<SetObject> objects;
  constexpr double x0 = -180, x1 = 180, y0 = -200, y1 = 60, zf = 180, zc = 300;

  SetObject walls{"Sala muros", {}, {}};
  // North wall, west to east, around the fireplace opening x in [-70, 20], z up to 250.
  walls.patches.push_back(Wall(x0, y1, -70, y1, zf, zc, kStone));
  walls.patches.push_back(Wall(-70, y1, 20, y1, 250, zc, kStone));
  walls.patches.push_back(Wall(20, y1, x1, y1, zf, zc, kStone));
  // East wall with the window, west wall, south wall around the arched door.
  walls.patches.push_back(Wall(x1, y1, x1, y0, zf, zc, kStone));
  walls.patches.push_back(Wall(x1, y0, 40, y0, zf, zc, kStone));
  walls.patches.push_back(ArchHead(y0, 40, 240, zc, kStone));
  walls.patches.push_back(Wall(-40, y0, x0, y0, zf, zc, kStone));
  walls.patches.push_back(Wall(x0, y0, x0, y1, zf, zc, kStone));
  objects.push_back(std::move(walls));

  SetObject floor{"Sala suelo", {}, {}};
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      floor.patches.push_back(FloorQuad(x0 + 180 * i, y0 + 130 * j, x0 + 180 * (i + 1),
                                        y0 + 130 * (j + 1), zf, kFloor, 1000));
    }
  }
  objects.push_back(std::move(floor));

  SetObject ceiling{"Sala techo", {}, {}};
  ceiling.patches.push_back(CeilingQuad(x0, y0, x1, y1, zc, kBrick));
  for (int k = -2; k <= 2; ++k) {
    Add(ceiling.patches,
        Box({60.0 * k - 6, y0, zc - 12}, {60.0 * k + 6, y1, zc}, kWood, 40, 48, false));
  }
  objects.push_back(std::move(ceiling));

  // The fireplace: a hearth raised above the floor, a soot-black recess, stone jambs, a wooden
  // mantel and the chimney breast; logs on the hearth and glowing embers under them.
  SetObject fireplace{"Chimenea", {-25, 60, zf}, {}};
  Add(fireplace.patches, Box({-84, 42, zf}, {34, 60, 186}, kStone, 40));
  Add(fireplace.patches, Box({-84, 50, 186}, {-70, 60, 250}, kStone, 40));
  Add(fireplace.patches, Box({20, 50, 186}, {34, 60, 250}, kStone, 40));
  Add(fireplace.patches, Box({-90, 46, 250}, {40, 62, 260}, kWood, 40, 64, false));
  Add(fireplace.patches, Box({-80, 54, 260}, {30, 60, zc - 12}, kStone, 40));
  objects.push_back(std::move(fireplace));

  SetObject recess{"Chimenea hollin", {-25, 80, 186}, {}};
  recess.patches.push_back(FloorQuad(-70, 60, 20, 100, 186, kSoot, 40));
  recess.patches.push_back(Wall(-70, 100, 20, 100, 186, 250, kSoot));
  recess.patches.push_back(Wall(-70, 60, -70, 100, 186, 250, kSoot));
  recess.patches.push_back(Wall(20, 100, 20, 60, 186, 250, kSoot));
  recess.patches.push_back(CeilingQuad(-70, 60, 20, 100, 250, kSoot));
  objects.push_back(std::move(recess));

  SetObject logs{"Lenos", {-30, 80, 186}, {}};
  Add(logs.patches, Box({-52, 70, 186.5}, {-14, 77, 192}, kWood, 40, 24));
  Add(logs.patches, Box({-48, 83, 186.5}, {-10, 90, 192}, kWood, 40, 24));
  Add(logs.patches, Box({-37, 66, 191}, {-30, 94, 195}, kWood, 40, 24));
  objects.push_back(std::move(logs));

  SetObject embers{"Brasas", {-25, 80, 186.6}, {}};
  embers.patches.push_back(FloorQuad(-64, 63, 14, 97, 186.6, kEmbers, 40));
  embers.patches.back().lightmapped = false;
  objects.push_back(std::move(embers));

  SetObject window{"Ventana", {179.5, -60, 250}, {}};
  window.patches.push_back(Quad({179.5, -30, 215}, {179.5, -90, 215}, {179.5, -90, 285},
                                {179.5, -30, 285}, kGlass, 100, 60));
  window.patches.back().tile = 60;
  window.patches.back().lightmapped = false;
  window.globalMaterials = true;  // exported without a material list, as some objects are
  objects.push_back(std::move(window));

  SetObject pedestal{"Pedestal", {-60, -150, zf}, {}};
  Add(pedestal.patches, Box({-69, -159, zf}, {-51, -141, 190}, kStone, 40));
  Add(pedestal.patches, Box({-65, -155, 190}, {-55, -145, 203}, kMarble, 40, 32));
  Add(pedestal.patches, Box({-68, -158, 203}, {-52, -142, 205}, kStone, 40, 64, false));
  objects.push_back(std::move(pedestal));

  int n = 1;
  for (double x : {-110.0, 110.0}) {
    for (double y : {-140.0, -60.0, 20.0}) {
      objects.push_back(Column("Columna sala " + std::to_string(n++), x, y, zf, zc - 12, 12));
    }
  }
  return objects;
}

// Floor height along the corridor and its stairs.
double CorridorFloor(double y) {
  if (y >= -420) return 180;
  const int step = std::min(9, static_cast<int>((-420 - y) / 10));
  return 172 - 8.0 * std::min(step, 8) - (step == 9 ? 8 : 0);
}

std::vector<SetObject> Corridor() {
  std::vector<SetObject> objects;
  SetObject shell{"Pasillo", {0, -360, 180}, {}};
  shell.patches.push_back(Wall(-40, -420, -40, -200, 180, 240, kStone));
  shell.patches.push_back(Wall(-40, -520, -40, -420, 100, 240, kStone));
  shell.patches.push_back(Wall(40, -200, 40, -420, 180, 240, kStone));
  shell.patches.push_back(Wall(40, -420, 40, -520, 100, 240, kStone));
  shell.patches.push_back(Vault(40, 240, -200, -520, kBrick));
  shell.patches.push_back(FloorQuad(-40, -420, 40, -200, 180, kFloor, 40));
  objects.push_back(std::move(shell));

  SetObject stairs{"Escalera", {0, -470, 140}, {}};
  double top = 180;
  for (int k = 0; k < 9; ++k) {
    const double yFront = -420 - 10.0 * k, z = 172 - 8.0 * k;
    stairs.patches.push_back(Quad({-40, yFront, z}, {40, yFront, z}, {40, yFront, top},
                                  {-40, yFront, top}, kStone, 40, 32));
    stairs.patches.push_back(FloorQuad(-40, yFront - 10, 40, yFront, z, kStone, 40));
    top = z;
  }
  stairs.patches.push_back(
      Quad({-40, -510, 100}, {40, -510, 100}, {40, -510, top}, {-40, -510, top}, kStone, 40, 32));
  objects.push_back(std::move(stairs));

  // Transverse ribs on pilasters every 64 units.
  SetObject ribs{"Arcos pasillo", {0, -360, 240}, {}};
  for (double y : {-232.0, -296.0, -360.0, -424.0, -488.0}) {
    const double floor = std::min(CorridorFloor(y - 4), CorridorFloor(y + 4));
    Patch under = Vault(35, 240, y + 4, y - 4, kStone, 32);
    under.cellsT = 1;
    ribs.patches.push_back(std::move(under));
    ribs.patches.push_back(RibSide(y + 4, 35, 40, 240, 1, kStone));
    ribs.patches.push_back(RibSide(y - 4, 35, 40, 240, -1, kStone));
    Add(ribs.patches, Box({-40, y - 4, floor}, {-35, y + 4, 240}, kStone, 40));
    Add(ribs.patches, Box({35, y - 4, floor}, {40, y + 4, 240}, kStone, 40));
  }
  objects.push_back(std::move(ribs));

  SetObject bracket{"Soporte antorcha", {-37, -330, 221}, {}};
  Add(bracket.patches, Box({-40, -333, 216}, {-34, -327, 222}, kIron, 40, 16, false));
  for (Patch& p : bracket.patches) p.lightmapped = false;
  objects.push_back(std::move(bracket));
  return objects;
}

std::vector<SetObject> Crypt() {
  std::vector<SetObject> objects;
  constexpr double x0 = -200, x1 = 200, y0 = -800, y1 = -520, zf = 100, zc = 300;
  SetObject walls{"Cripta muros", {}, {}};
  walls.patches.push_back(Wall(x0, y1, -40, y1, zf, zc, kStone));
  walls.patches.push_back(ArchHead(y1, -40, 240, zc, kStone));
  walls.patches.push_back(Wall(40, y1, x1, y1, zf, zc, kStone));
  walls.patches.push_back(Wall(x1, y1, x1, y0, zf, zc, kStone));
  walls.patches.push_back(Wall(x1, y0, x0, y0, zf, zc, kStone));
  walls.patches.push_back(Wall(x0, y0, x0, y1, zf, zc, kStone));
  objects.push_back(std::move(walls));

  SetObject floor{"Cripta suelo", {}, {}};
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      floor.patches.push_back(FloorQuad(x0 + 200 * i, y0 + 140 * j, x0 + 200 * (i + 1),
                                        y0 + 140 * (j + 1), zf, kFloor, 1000));
    }
  }
  objects.push_back(std::move(floor));

  SetObject ceiling{"Cripta techo", {}, {}};
  ceiling.patches.push_back(CeilingQuad(x0, y0, x1, y1, zc, kBrick));
  for (double y : {-600.0, -680.0, -760.0}) {
    Add(ceiling.patches, Box({x0, y - 7, zc - 14}, {x1, y + 7, zc}, kStone, 40, 48, false));
  }
  objects.push_back(std::move(ceiling));

  int n = 1;
  for (double x : {-70.0, 70.0}) {
    for (double y : {-600.0, -680.0}) {
      objects.push_back(Column("Columna cripta " + std::to_string(n++), x, y, zf, zc - 14, 14));
    }
  }
  n = 1;
  for (double x : {-175.0, 175.0}) {
    for (double y : {-625.0, -705.0}) {
      SetObject tomb{"Sepulcro " + std::to_string(n++), {x, y, zf}, {}};
      Add(tomb.patches, Box({x - 14, y - 24, zf}, {x + 14, y + 24, zf + 24}, kStone, 40, 48));
      Add(tomb.patches,
          Box({x - 17, y - 27, zf + 24}, {x + 17, y + 27, zf + 30}, kMarble, 40, 64, false));
      objects.push_back(std::move(tomb));
    }
  }
  SetObject altar{"Altar", {0, -780, zf}, {}};
  Add(altar.patches, Box({-30, -792, zf}, {30, -770, zf + 34}, kStone, 40, 48));
  Add(altar.patches, Box({-34, -795, zf + 34}, {34, -767, zf + 38}, kMarble, 40, 64, false));
  Add(altar.patches, Box({-33, -799, 250}, {33, -796, 254}, kWood, 40, 24, false));
  objects.push_back(std::move(altar));
  return objects;
}

std::vector<SetLight> Lights() {
  auto light = [](const char* name, Vec3 p, Vec3 c, double falloff, double radius,
                  std::vector<std::string> excluded = {}) {
    return SetLight{name, {p, c, falloff, radius, std::move(excluded)}};
  };
  return {
      light("Luz fuego", {-28, 78, 206}, {3.2, 1.7, 0.6}, 95, 7, {"Lenos"}),
      light("Luz sala este", {125, -100, 265}, {0.9, 0.78, 0.6}, 150, 6),
      light("Luz sala oeste", {-125, -100, 265}, {0.9, 0.78, 0.6}, 150, 6),
      light("Luz ventana", {160, -60, 250}, {0.45, 0.55, 0.95}, 120, 12),
      light("Luz pasillo", {0, -250, 262}, {0.8, 0.65, 0.45}, 90, 4),
      light("Luz escalera", {0, -470, 250}, {0.5, 0.45, 0.4}, 90, 4),
      light("Luz cripta", {0, -660, 285}, {0.6, 0.75, 1.1}, 220, 16),
      light("Luz altar", {0, -775, 160}, {1.6, 1.0, 0.5}, 80, 4),
      light("Luz sepulcros", {-150, -665, 200}, {0.5, 0.42, 0.35}, 100, 6),
  };
}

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

// --- Key tracks --------------------------------------------------------------------------------

std::vector<Key> StillTrack(Vec3 position) {
  return std::vector<Key>(kSceneKeys, Key{Quat{}, position});
}

std::vector<Key> Track(const std::function<Key(double t)>& at) {
  std::vector<Key> keys(kSceneKeys);
  for (int k = 0; k < kSceneKeys; ++k) keys[k] = at(k);
  return keys;
}

Quat Rotation(Vec3 axis, double angle) { return ToQuat(RotationAbout(axis, angle)); }

struct Waypoint {
  int key;
  Vec3 position;
  Vec3 target;
};

// The camera's flight: key, eye and the point it looks at.
const std::vector<Waypoint>& Flight() {
  static const std::vector<Waypoint> flight = {
      {0, {45, -185, 205}, {-30, 70, 205}},       {200, {60, -60, 200}, {-30, 75, 200}},
      {350, {5, 5, 202}, {-33, 75, 198}},         {450, {5, 5, 202}, {-33, 75, 198}},
      {560, {-60, -95, 212}, {-60, -150, 212}},   {700, {-150, -100, 218}, {-20, -190, 215}},
      {800, {-150, -175, 214}, {0, -190, 214}},   {900, {-40, -180, 212}, {0, -300, 212}},
      {990, {0, -240, 210}, {0, -330, 215}},      {1080, {-2, -310, 212}, {-36, -330, 224}},
      {1150, {-8, -322, 212}, {-36, -330, 224}},  {1260, {0, -385, 206}, {0, -480, 175}},
      {1400, {0, -468, 162}, {0, -560, 135}},     {1500, {0, -545, 122}, {-20, -650, 125}},
      {1650, {0, -640, 125}, {-160, -650, 130}},  {1800, {-130, -640, 130}, {-110, -790, 125}},
      {1950, {-120, -745, 128}, {60, -745, 130}}, {2055, {60, -740, 128}, {150, -650, 135}},
      {2150, {140, -700, 135}, {20, -790, 160}},  {2300, {100, -750, 140}, {0, -790, 185}},
      {2399, {20, -735, 145}, {0, -797, 195}},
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

Key CameraKey(double k) {
  const Vec3 eye = FlightCurve(k, &Waypoint::position);
  return {ToQuat(CameraBasis(eye, FlightCurve(k, &Waypoint::target))), eye};
}

// Where the torch's flame is carried: ahead, right of and below the eye.
Vec3 TorchInHand(double k) {
  const Vec3 eye = FlightCurve(k, &Waypoint::position);
  const Mat3 basis = CameraBasis(eye, FlightCurve(k, &Waypoint::target));
  return eye + Apply(basis, {22, -12, -64});
}

constexpr double kTorchTaken = 1110;  // the hand reaches the bracket
constexpr double kTorchInHand = 1150;
const Vec3 kTorchOnWall{-36, -330, 226};

Key TorchKey(double k) {
  if (k <= kTorchTaken) return {Quat{}, kTorchOnWall};
  if (k >= kTorchInHand) return {Quat{}, TorchInHand(k)};
  const double u = (k - kTorchTaken) / (kTorchInHand - kTorchTaken);
  const double smooth = u * u * (3 - 2 * u);
  return {Quat{}, Lerp(kTorchOnWall, TorchInHand(kTorchInHand), smooth)};
}

// --- Conversion of patches into file objects ---------------------------------------------------

int SlotOf(std::vector<std::string>& names, const std::string& name) {
  const auto it = std::find(names.begin(), names.end(), name);
  if (it != names.end()) return static_cast<int>(it - names.begin());
  names.push_back(name);
  return static_cast<int>(names.size()) - 1;
}

Object ToObject(const std::vector<Patch>& patches, Vec3 origin,
                const std::vector<Material>& materials, int atlasSize, int node,
                bool globalMaterials = false) {
  Object object;
  object.node = node;
  for (const Patch& patch : patches) {
    const int32_t base = static_cast<int32_t>(object.vertices.size());
    const int stride = patch.cellsS + 1;
    for (int j = 0; j <= patch.cellsT; ++j) {
      for (int i = 0; i <= patch.cellsS; ++i)
        object.vertices.push_back(GridPoint(patch, i, j) - origin);
    }
    const double repeatS = LengthS(patch) / patch.tile, repeatT = LengthT(patch) / patch.tile;
    const int slot = globalMaterials ? patch.material
                                     : SlotOf(object.materialNames, materials[patch.material].name);
    for (const GridTriangle& t : PatchTriangles(patch)) {
      Face face;
      face.slot = slot;
      for (int c = 0; c < 3; ++c) {
        face.index[c] = base + t.j[c] * stride + t.i[c];
        const double s = static_cast<double>(t.i[c]) / patch.cellsS;
        const double u = static_cast<double>(t.j[c]) / patch.cellsT;
        face.uv[2 * c] = static_cast<float>(s * repeatS);
        face.uv[2 * c + 1] = static_cast<float>(u * repeatT);
        if (patch.lightmapped) {
          LightmapUv(patch, atlasSize, s, u, face.lightmapUv[2 * c], face.lightmapUv[2 * c + 1]);
        }
      }
      object.faces.push_back(face);
    }
  }
  return object;
}

struct Mover {
  std::string name;
  std::vector<Patch> mesh;
  std::function<Key(double)> track;
};

Group MovingGroup(const std::vector<Mover>& movers, const std::vector<Material>& materials) {
  Group group;
  for (const Mover& mover : movers) {
    group.nodes.push_back({mover.name, Track(mover.track)});
    group.objects.push_back(
        ToObject(mover.mesh, {}, materials, 512, static_cast<int>(group.nodes.size()) - 1));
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
  return groups;
}

}  // namespace

Vec3 SetAmbient(Vec3 p) { return p.y > -210 ? Vec3{0.23, 0.2, 0.16} : Vec3{0.17, 0.175, 0.2}; }

SetDescription DescribeSet() {
  SetDescription set;
  set.materials = Materials();
  for (auto part : {Hall(), Corridor(), Crypt()}) {
    for (SetObject& object : part) set.statics.push_back(std::move(object));
  }
  set.lights = Lights();
  set.movingGroups = MovingGroups(set.materials);

  set.cameraKeys = Track(CameraKey);
  Group& camera = set.cameraGroup;
  camera.nodes.push_back({"Camara01", set.cameraKeys});
  camera.nodes.push_back({"Spray antorcha mano", Track(TorchKey)});
  camera.nodes.push_back({"Luz antorcha", Track(TorchKey)});
  camera.lights.push_back({2, {1.0f, 0.6f, 0.25f}, {}});
  camera.cameras.push_back(0);
  set.torchOnWall = {kTorchOnWall + Vec3{0, 0, 4}, {1.5, 0.85, 0.35}, 70, 3, {"Soporte antorcha"}};
  return set;
}

void AppendStaticObjects(const std::vector<SetObject>& objects,
                         const std::vector<Material>& materials, int atlasSize, Group& group) {
  for (const SetObject& object : objects) {
    group.nodes.push_back({object.name, StillTrack(object.origin)});
    group.objects.push_back(ToObject(object.patches, object.origin, materials, atlasSize,
                                     static_cast<int>(group.nodes.size()) - 1,
                                     object.globalMaterials));
  }
}

}  // namespace content::scene
