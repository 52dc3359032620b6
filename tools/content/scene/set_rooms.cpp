// The static set: the hall with its fireplace and columns, the vaulted corridor with its ribs and
// stairs, the crypt with its columns, tombs and altar, and the lights the baker uses.
#include <algorithm>
#include <cmath>

#include "content/scene/set_parts.h"

namespace content::scene {
namespace {

// --- Surfaces of the set --------------------------------------------------------------------

// An upright wall from (x0, y0) to (x1, y1) with normal (dy, -dx): it faces the room that lies
// on the right of someone walking along it.
Patch Wall(double x0, double y0, double x1, double y1, double z0, double z1, int material) {
  // The first edge runs along the wall and the second goes up, so swapping the two end points
  // turns the wall to face the other way. From (-180, 60) to (-70, 60), for instance, dx is 110
  // and dy is 0, which gives a normal towards -y, into the hall.
  return Quad({x0, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y0, z1}, material, 40.0);
}

// Corners run counterclockwise seen from above, which by the rule of Wall() gives a normal of +z.
// Pass x0 < x1 and y0 < y1: reversing just one pair would turn the floor face down.
Patch FloorQuad(double x0, double y0, double x1, double y1, double z, int material, double cell) {
  return Quad({x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}, material, cell, 48.0);
}

// The same corners as FloorQuad() in the opposite order, so the face looks down. The bounds must
// ascend here too.
Patch CeilingQuad(double x0, double y0, double x1, double y1, double z, int material) {
  return Quad({x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}, material, 40.0, 32.0);
}

// The wall above an arched opening of half-width r whose arch springs at zSpring, at the plane
// y = y, running from x = from to x = -from (the sign of `from` picks the side it faces).
Patch ArchHead(double y, double from, double zSpring, double zTop, int material) {
  // Needs zTop of at least zSpring + r, or the crown of the arch would rise past the top edge.
  // With from = 40, zSpring = 240 and zTop = 300, the lower edge is at 240 at both ends and at 280
  // in the middle, leaving 20 units of wall there.
  Patch patch;
  const double r = std::fabs(from);
  const Vec3 normal = from > 0 ? Vec3{0, 1, 0} : Vec3{0, -1, 0};
  patch.surface = [=](double s, double t) {
    const double x = from - 2 * from * s;
    // Height of the half circle above x. The clamp keeps the root real if rounding takes x * x
    // just past r * r at the ends.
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
  // s sweeps the half circle from x = r over the crown to x = -r, and t runs along y. The normal
  // is the negated radius, so it points at the axis of the vault.
  patch.surface = [=](double s, double t) {
    const double a = kPi * s;
    const Vec3 out{std::cos(a), 0, std::sin(a)};
    return SurfacePoint{{r * out.x, y0 + (y1 - y0) * t, zSpring + r * out.z}, -out};
  };
  patch.cellsS = 10;
  // About one row per 40 units of length, and at least one. The absolute value lets callers give
  // y0 and y1 in either order: -200 to -520 makes 8 rows.
  patch.cellsT = std::max(1, static_cast<int>(std::ceil(std::fabs(y1 - y0) / 40)));
  patch.material = material;
  patch.tile = tile;
  return patch;
}

// The flat side of an arch rib: a half ring between radii r0 < r1 at the plane y, facing ny.
Patch RibSide(double y, double r0, double r1, double zSpring, double ny, int material) {
  Patch patch;
  // t goes from the outer radius r1 in to r0. The sweep in s reverses with the sign of ny so that
  // the direction of s crossed with that of t keeps pointing along ny, as it does for the quads.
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

// Plinth, shaft and capital stacked without gaps: the plinth takes the lowest 7 units, the capital
// the highest 18, and the shaft the z1 - z0 - 25 between them. From 180 to 288 the shaft runs from
// 187 to 270. z1 must therefore be more than 25 above z0.
SetObject Column(const std::string& name, double x, double y, double z0, double z1, double r) {
  SetObject column{name, {x, y, z0}, {}};
  Add(column.patches, Box({x - r - 3, y - r - 3, z0}, {x + r + 3, y + r + 3, z0 + 7}, kStone, 40));
  column.patches.push_back(Cylinder({x, y, z0 + 7}, r, z1 - z0 - 25, kMarble, 16, 48));
  Add(column.patches,
      Box({x - r - 4, y - r - 4, z1 - 18}, {x + r + 4, y + r + 4, z1}, kStone, 40, 64, false));
  return column;
}

// Floor height along the corridor and its stairs.
double CorridorFloor(double y) {
  // Must agree with the steps laid in Corridor(): treads 10 deep, each 8 lower than the last,
  // starting at 172. At y = -428 the step is 0 and the height 172; at y = -492 it is 7 and the
  // height 116. From y = -510 down, step 9 holds the height at 100.
  if (y >= -420) return 180;
  const int step = std::min(9, static_cast<int>((-420 - y) / 10));
  return 172 - 8.0 * std::min(step, 8) - (step == 9 ? 8 : 0);
}

}  // namespace

std::vector<Material> Materials() {
  // Paths as the modelling package stored them; the demo keeps the file's base name as ".tga".
  const char* lm = "C:\\kk4\\lightmaps\\kk4_lm.bmp";
  // The position in this list is the material's index, so entries must stay in step with
  // SetMaterial; one inserted in the middle shifts the meaning of every later constant.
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
      {"Hierro sombreado", "C:\\kk4\\maps\\hierrosombra.jpg", "", kModeTextured},
      {"Oro sombreado", "C:\\kk4\\maps\\orosombra.jpg", "", kModeTextured},
      {"Fantasma sombreado", "C:\\kk4\\maps\\fantasmasombra.png", "", kModeTextured},
      {"Antorcha", "C:\\kk4\\maps\\antorcha.jpg", "", kModeTextured},
  };
}

// `more` is taken by value and its patches are moved out, so the temporaries that Box() returns
// are appended without copying their surface functions.
void Add(std::vector<Patch>& to, std::vector<Patch> more) {
  to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// The walls follow each other clockwise seen from above, which keeps the room on the right of each
// one, as Wall() requires.
std::vector<SetObject> Hall() {
  std::vector<SetObject> objects;
  constexpr double x0 = -180, x1 = 180, y0 = -200, y1 = 60, zf = 180, zc = 300;

  SetObject walls{"Sala muros", {}, {}};
  // North wall, west to east, around the fireplace opening x in [-70, 20], z up to 250.
  walls.patches.push_back(Wall(x0, y1, -70, y1, zf, zc, kStone));
  // Only the strip above the opening; its lower edge at 250 has to match the top of the recess and
  // of the jambs below.
  walls.patches.push_back(Wall(-70, y1, 20, y1, 250, zc, kStone));
  walls.patches.push_back(Wall(20, y1, x1, y1, zf, zc, kStone));
  // East wall with the window, west wall, south wall around the arched door.
  walls.patches.push_back(Wall(x1, y1, x1, y0, zf, zc, kStone));
  walls.patches.push_back(Wall(x1, y0, 40, y0, zf, zc, kStone));
  // The door is 80 wide and its arch springs at 240, the same half-width and height as the
  // corridor's walls and vault. Change them together. The positive `from` makes this side face +y,
  // into the hall.
  walls.patches.push_back(ArchHead(y0, 40, 240, zc, kStone));
  walls.patches.push_back(Wall(-40, y0, x0, y0, zf, zc, kStone));
  walls.patches.push_back(Wall(x0, y0, x0, y1, zf, zc, kStone));
  objects.push_back(std::move(walls));

  SetObject floor{"Sala suelo", {}, {}};
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      // Four quads of 180 by 130 that meet at x = 0 and y = -70 and together cover the 360 by 260
      // room.
      floor.patches.push_back(FloorQuad(x0 + 180 * i, y0 + 130 * j, x0 + 180 * (i + 1),
                                        y0 + 130 * (j + 1), zf, kFloor, 1000));
    }
  }
  objects.push_back(std::move(floor));

  SetObject ceiling{"Sala techo", {}, {}};
  ceiling.patches.push_back(CeilingQuad(x0, y0, x1, y1, zc, kBrick));
  // Five beams, centred on x = -120 to 120 in steps of 60. Their undersides at zc - 12 are where
  // the columns and the chimney breast stop, so a change of depth has to be made there as well.
  for (int k = -2; k <= 2; ++k) {
    Add(ceiling.patches,
        Box({60.0 * k - 6, y0, zc - 12}, {60.0 * k + 6, y1, zc}, kWood, 40, 48, false));
  }
  objects.push_back(std::move(ceiling));

  // The fireplace: a hearth raised above the floor, a soot-black recess, stone jambs, a wooden
  // mantel and the chimney breast; logs on the hearth and glowing embers under them.
  SetObject fireplace{"Chimenea", {-25, 60, zf}, {}};
  // The hearth's top at 186 carries the jambs and is level with the floor of the recess. The jambs
  // end at 250, where the mantel begins, and the breast goes on from the mantel's top at 260.
  Add(fireplace.patches, Box({-84, 42, zf}, {34, 60, 186}, kStone, 40));
  Add(fireplace.patches, Box({-84, 50, 186}, {-70, 60, 250}, kStone, 40));
  Add(fireplace.patches, Box({20, 50, 186}, {34, 60, 250}, kStone, 40));
  Add(fireplace.patches, Box({-90, 46, 250}, {40, 62, 260}, kWood, 40, 64, false));
  Add(fireplace.patches, Box({-80, 54, 260}, {30, 60, zc - 12}, kStone, 40));
  objects.push_back(std::move(fireplace));

  SetObject recess{"Chimenea hollin", {-25, 80, 186}, {}};
  // The box behind the opening, 40 deep, left open towards the hall at y = 60. The side walls run
  // in opposite directions so that both face inwards.
  recess.patches.push_back(FloorQuad(-70, 60, 20, 100, 186, kSoot, 40));
  recess.patches.push_back(Wall(-70, 100, 20, 100, 186, 250, kSoot));
  recess.patches.push_back(Wall(-70, 60, -70, 100, 186, 250, kSoot));
  recess.patches.push_back(Wall(20, 100, 20, 60, 186, 250, kSoot));
  recess.patches.push_back(CeilingQuad(-70, 60, 20, 100, 250, kSoot));
  objects.push_back(std::move(recess));

  SetObject logs{"Lenos", {-30, 80, 186}, {}};
  // The lower logs start at 186.5, just under the ember sheet at 186.6, which hides their
  // undersides. The third lies across both and sinks one unit into their tops.
  Add(logs.patches, Box({-52, 70, 186.5}, {-14, 77, 192}, kWood, 40, 24));
  Add(logs.patches, Box({-48, 83, 186.5}, {-10, 90, 192}, kWood, 40, 24));
  Add(logs.patches, Box({-37, 66, 191}, {-30, 94, 195}, kWood, 40, 24));
  objects.push_back(std::move(logs));

  SetObject embers{"Brasas", {-25, 80, 186.6}, {}};
  // Raised 0.6 above the soot floor so that the two surfaces do not share a plane.
  embers.patches.push_back(FloorQuad(-64, 63, 14, 97, 186.6, kEmbers, 40));
  // The ember material has no lightmap mode, so its patch must be taken out of lightmapping by
  // hand; the window and the torch bracket do the same.
  embers.patches.back().lightmapped = false;
  objects.push_back(std::move(embers));

  SetObject window{"Ventana", {179.5, -60, 250}, {}};
  // Hung half a unit in front of the east wall at x = 180, which has no hole behind it. Going from
  // y = -30 to y = -90 makes the pane face -x, into the room.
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

  // The counter runs on through both loops, so the names stay distinct: 1 to 3 on the west side, 4
  // to 6 on the east.
  int n = 1;
  for (double x : {-110.0, 110.0}) {
    for (double y : {-140.0, -60.0, 20.0}) {
      objects.push_back(Column("Columna sala " + std::to_string(n++), x, y, zf, zc - 12, 12));
    }
  }
  return objects;
}

std::vector<SetObject> Corridor() {
  std::vector<SetObject> objects;
  SetObject shell{"Pasillo", {0, -360, 180}, {}};
  // Each side is split at y = -420, where the stairs begin: before it the walls stand on the floor
  // at 180, beyond it they reach down to 100. All end at 240, where the vault springs.
  shell.patches.push_back(Wall(-40, -420, -40, -200, 180, 240, kStone));
  shell.patches.push_back(Wall(-40, -520, -40, -420, 100, 240, kStone));
  shell.patches.push_back(Wall(40, -200, 40, -420, 180, 240, kStone));
  shell.patches.push_back(Wall(40, -420, 40, -520, 100, 240, kStone));
  shell.patches.push_back(Vault(40, 240, -200, -520, kBrick));
  shell.patches.push_back(FloorQuad(-40, -420, 40, -200, 180, kFloor, 40));
  objects.push_back(std::move(shell));

  SetObject stairs{"Escalera", {0, -470, 140}, {}};
  // `top` holds the height of the level just left, so each riser spans from the new tread up to
  // it. The first goes from 180 down to 172 at y = -420, with its tread reaching to y = -430.
  double top = 180;
  for (int k = 0; k < 9; ++k) {
    const double yFront = -420 - 10.0 * k, z = 172 - 8.0 * k;
    stairs.patches.push_back(Quad({-40, yFront, z}, {40, yFront, z}, {40, yFront, top},
                                  {-40, yFront, top}, kStone, 40, 32));
    stairs.patches.push_back(FloorQuad(-40, yFront - 10, 40, yFront, z, kStone, 40));
    top = z;
  }
  // The loop leaves `top` at 108, the last tread; this riser makes the final drop to 100, the
  // height of the crypt floor.
  stairs.patches.push_back(
      Quad({-40, -510, 100}, {40, -510, 100}, {40, -510, top}, {-40, -510, top}, kStone, 40, 32));
  objects.push_back(std::move(stairs));

  // Transverse ribs on pilasters every 64 units.
  SetObject ribs{"Arcos pasillo", {0, -360, 240}, {}};
  for (double y : {-232.0, -296.0, -360.0, -424.0, -488.0}) {
    // A rib is 8 thick and may straddle a step, so its pilasters start from the lower of the two
    // floors. At y = -424 the sides give 180 and 172; starting at 180 would leave part of the base
    // hanging in the air.
    const double floor = std::min(CorridorFloor(y - 4), CorridorFloor(y + 4));
    // The rib stands 5 units proud of the vault: this underside has radius 35, the two flat sides
    // fill the ring from 35 to 40, and the pilasters continue the same depth below 240.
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
  // y1 and zf continue the corridor, which ends at y = -520 with its walls reaching down to 100.
  constexpr double x0 = -200, x1 = 200, y0 = -800, y1 = -520, zf = 100, zc = 300;
  SetObject walls{"Cripta muros", {}, {}};
  walls.patches.push_back(Wall(x0, y1, -40, y1, zf, zc, kStone));
  // The negative `from` turns this head towards -y, into the crypt, the reverse of the one in the
  // hall; width and springing height match the corridor's vault.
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
  // The columns below stand under the first two of these beams and stop at zc - 14, their
  // underside. Keep the y values and the depth in step.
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
  // Restarted because the tombs are numbered on their own, again 1 to 4.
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
  // A separate bar above the altar, one unit clear of the back wall at y = -800.
  Add(altar.patches, Box({-33, -799, 250}, {33, -796, 254}, kWood, 40, 24, false));
  objects.push_back(std::move(altar));
  return objects;
}

std::vector<SetLight> Lights() {
  // Only the fire passes an exclusion list. Its entry is the object name given to the logs in
  // Hall(), so renaming them there means changing it here. Colour components are not limited to 1:
  // the fire's red is 3.2.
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

}  // namespace content::scene
