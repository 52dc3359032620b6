// The generated scene as the demo will read it: the "kk4.msh" the content build wrote, read back
// independently, and the entries of the built archive that its materials, lightmap and fire name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "archive/data_archive.h"
#include "content/scene/ray_caster.h"
#include "content/scene/scene_content.h"
#include "content/scene/scene_writer.h"
#include "render/picture_readers.h"
#include "scene_content/scene_file_reader.h"

namespace {

using content::scene::RayCaster;
using content::scene::Triangle;
using content::scene::Vec3;

Vec3 V(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }

// A key's rigid transform as the demo builds it: the quaternion's rotation, then the position.
struct Pose {
  Vec3 r0, r1, r2, t;
  Vec3 Apply(Vec3 p) const { return Vec3{Dot(r0, p), Dot(r1, p), Dot(r2, p)} + t; }
  // Into the key's own frame (the rotation is orthonormal).
  Vec3 Local(Vec3 p) const {
    const Vec3 d = p - t;
    return r0 * d.x + r1 * d.y + r2 * d.z;
  }
};
Pose PoseOf(const scenefile::Run& key) {
  const double w = key.rotation[0], x = key.rotation[1], y = key.rotation[2], z = key.rotation[3];
  return {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
          {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
          {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)},
          V(key.position)};
}

int Kind(const scenefile::Group& g, const scenefile::Object& o) {
  if (o.skinned) return 2;
  return g.nodes[o.node].name.find("movil") != std::string::npos ? 1 : 0;
}

class GeneratedScene : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::ifstream in(std::string(ZORVAK_DATA) + "/kk4.msh", std::ios::binary);
    bytes = new std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    try {
      file = new scenefile::File(scenefile::Read(*bytes));
    } catch (const std::exception& e) {
      file = new scenefile::File();
      readError = new std::string(e.what());
    }
    archive = DataArchive::OpenPath(std::string(ZORVAK_DATA) + "/zorvak.dat").archive.release();

    // The static set in the world, as the loader bakes it: every node at key 0.
    std::vector<Triangle> triangles;
    for (const scenefile::Group& g : file->groups) {
      for (const scenefile::Object& o : g.objects) {
        if (Kind(g, o) != 0) continue;
        const Pose pose = PoseOf(g.nodes[o.node].Keys().at(0));
        for (const scenefile::Face& f : o.faces) {
          triangles.push_back({pose.Apply(V(o.vertices[f.index[0]])),
                               pose.Apply(V(o.vertices[f.index[1]])),
                               pose.Apply(V(o.vertices[f.index[2]]))});
        }
      }
    }
    world = new std::vector<Triangle>(triangles);
    caster = new RayCaster(std::move(triangles));
    for (const scenefile::Group& g : file->groups) {
      for (int32_t c : g.cameras) camera = g.nodes[c].Keys();
    }
  }
  static void TearDownTestSuite() {
    delete archive;
    delete caster;
    delete world;
    delete file;
    delete bytes;
    delete readError;
  }

  // The moving-object list in the demo's registration order: (group, object) pairs.
  static std::vector<std::pair<size_t, size_t>> Registered() {
    std::vector<size_t> groups;
    for (size_t g = 0; g < file->groups.size(); ++g) {
      for (const scenefile::Object& o : file->groups[g].objects) {
        if (Kind(file->groups[g], o) != 0) {
          groups.push_back(g);
          break;
        }
      }
    }
    std::vector<std::pair<size_t, size_t>> list;
    for (size_t g : groups) {
      for (size_t o = 0; o < file->groups[g].objects.size(); ++o) {
        if (Kind(file->groups[g], file->groups[g].objects[o]) != 0) {
          list.push_back({g, o});
          break;
        }
      }
    }
    for (size_t g : groups) {
      for (size_t o = 0; o < file->groups[g].objects.size(); ++o) {
        if (Kind(file->groups[g], file->groups[g].objects[o]) != 0) list.push_back({g, o});
      }
    }
    return list;
  }

  // Whether the point shows on the screen at camera key k, in front and not behind a wall.
  static bool Shows(int k, Vec3 p) {
    const Pose eye = PoseOf(camera[k]);
    const Vec3 local = eye.Local(p);  // x right, y up, looking along -z
    const double depth = -local.z;
    if (depth < 2 || depth > 2500) return false;
    const double half = std::tan(30.0 * 3.14159265 / 180);
    if (std::fabs(local.x) > 0.9 * half * depth || std::fabs(local.y) > 0.9 * half * 0.75 * depth) {
      return false;
    }
    return !caster->Occluded(eye.t, p - eye.t, 0.97);
  }

  // The first surface hit from p in each axis direction faces p: p lies in open space. Returns
  // what is wrong, or nothing.
  static std::string OpenSpaceFault(Vec3 p, double clearance) {
    const Vec3 directions[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    for (const Vec3& d : directions) {
      double best = 1e9;
      const Triangle* hit = nullptr;
      for (const Triangle& t : *world) {
        const double at = content::scene::IntersectTriangle(t, p, d);
        if (at > 0 && at < best) {
          best = at;
          hit = &t;
        }
      }
      const std::string where = " towards (" + std::to_string(d.x) + ", " + std::to_string(d.y) +
                                ", " + std::to_string(d.z) + ")";
      if (hit == nullptr) return "no wall" + where;
      if (best < clearance) return "a wall " + std::to_string(best) + " away" + where;
      if (Dot(Cross(hit->b - hit->a, hit->c - hit->b), p - hit->a) <= 0) {
        return "the back of a surface" + where;
      }
    }
    return "";
  }

  static std::vector<uint8_t>* bytes;
  static scenefile::File* file;
  static std::string* readError;
  static DataArchive* archive;
  static std::vector<Triangle>* world;
  static RayCaster* caster;
  static std::vector<scenefile::Run> camera;
};
std::vector<uint8_t>* GeneratedScene::bytes = nullptr;
scenefile::File* GeneratedScene::file = nullptr;
std::string* GeneratedScene::readError = nullptr;
DataArchive* GeneratedScene::archive = nullptr;
std::vector<Triangle>* GeneratedScene::world = nullptr;
RayCaster* GeneratedScene::caster = nullptr;
std::vector<scenefile::Run> GeneratedScene::camera;

TEST_F(GeneratedScene, IsReadToItsLastByteWithEveryIndexInItsTable) {
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(readError, nullptr) << *readError;
  EXPECT_EQ(file->bytesRead, bytes->size());
  std::set<std::string> materialNames;
  for (const scenefile::Material& m : file->materials) materialNames.insert(m.name);
  for (const scenefile::Group& g : file->groups) {
    const int32_t nodes = static_cast<int32_t>(g.nodes.size());
    for (const scenefile::Node& n : g.nodes) {
      EXPECT_EQ(static_cast<int32_t>(n.Keys().size()), n.keyCount) << n.name;
      for (const scenefile::Run& r : n.runs) EXPECT_GT(r.repeat, 0) << n.name;
    }
    for (const scenefile::Light& l : g.lights) {
      EXPECT_TRUE(l.node >= 0 && l.node < nodes);
    }
    for (int32_t c : g.cameras) EXPECT_TRUE(c >= 0 && c < nodes);
    int skinned = 0;
    for (const scenefile::Object& o : g.objects) {
      EXPECT_TRUE(o.node >= 0 && o.node < nodes);
      skinned += o.skinned != 0;
      for (const scenefile::Face& f : o.faces) {
        for (int32_t i : f.index) {
          ASSERT_TRUE(i >= 0 && i < static_cast<int32_t>(o.vertices.size()));
        }
        const size_t slots =
            o.materialNames.empty() ? file->materials.size() : o.materialNames.size();
        ASSERT_TRUE(f.slot >= 0 && static_cast<size_t>(f.slot) < slots);
      }
      for (const std::string& name : o.materialNames) EXPECT_EQ(materialNames.count(name), 1u);
    }
    if (g.hasSkin) {
      ASSERT_TRUE(g.skinObject >= 0 && g.skinObject < static_cast<int32_t>(g.objects.size()));
      EXPECT_EQ(skinned, 1);
      EXPECT_TRUE(g.objects[g.skinObject].skinned);
      for (const scenefile::Bone& b : g.bones) {
        EXPECT_TRUE(b.node >= 0 && b.node < nodes);
        for (const scenefile::Influence& i : b.influences) {
          EXPECT_TRUE(i.vertex >= 0 &&
                      i.vertex < static_cast<int32_t>(g.objects[g.skinObject].vertices.size()));
          EXPECT_EQ(i.padding, (std::array<uint8_t, 3>{0, 0, 0}));
        }
      }
    } else {
      EXPECT_EQ(skinned, 0);
    }
  }
}

TEST_F(GeneratedScene, HasTenMovingObjectsForTheWindowsBehindThreeDuplicates) {
  const auto list = Registered();
  ASSERT_EQ(list.size(), 13u);  // entries 0 to 2 repeat the first of each group
  std::set<size_t> groups;
  for (size_t e = 0; e < 3; ++e) groups.insert(list[e].first);
  EXPECT_EQ(groups.size(), 3u);
  std::set<std::pair<size_t, size_t>> distinct(list.begin() + 3, list.end());
  EXPECT_EQ(distinct.size(), 10u);
  int skinned = 0;
  for (size_t e = 3; e < list.size(); ++e) {
    const auto& g = file->groups[list[e].first];
    const auto& o = g.objects[list[e].second];
    EXPECT_FALSE(o.materialNames.empty()) << e;  // drawn bucket by bucket
    skinned += Kind(g, o) == 2;
  }
  EXPECT_EQ(skinned, 1);
  // Only lower-case "movil" makes an object move; no static object is named so by accident.
  for (const auto& g : file->groups) {
    for (const auto& n : g.nodes) EXPECT_EQ(n.name.find("MOVIL"), std::string::npos) << n.name;
  }
}

TEST_F(GeneratedScene, MovingObjectsCarryTheirLightInBandsOfTheirShadedPictures) {
  // Drawn with white vertices and no lightmap, a moving object would show its picture flat at
  // full brightness: each face sits inside one band of a shaded picture, brighter facing up.
  const auto list = Registered();
  int faces = 0;
  for (size_t e = 3; e < list.size(); ++e) {
    const auto& g = file->groups[list[e].first];
    const auto& o = g.objects[list[e].second];
    if (Kind(g, o) == 2) continue;  // the banner's cloth has its own picture
    double up = 0.0, down = 0.0;
    int ups = 0, downs = 0;
    for (const auto& face : o.faces) {
      const std::string& name = o.materialNames[static_cast<size_t>(face.slot)];
      EXPECT_NE(name.find("sombreado"), std::string::npos) << name;
      const double band = std::floor(face.uv[1] * 8.0);
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(std::floor(face.uv[2 * c + 1] * 8.0), band) << "a face crosses its band";
      }
      // The face's own normal, in the object's frame (z up).
      const auto& a = o.vertices[static_cast<size_t>(face.index[0])];
      const auto& b = o.vertices[static_cast<size_t>(face.index[1])];
      const auto& c = o.vertices[static_cast<size_t>(face.index[2])];
      const double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
      const double vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
      const double nz = ux * vy - uy * vx;
      const double length =
          std::sqrt(std::pow(uy * vz - uz * vy, 2) + std::pow(uz * vx - ux * vz, 2) + nz * nz);
      if (length <= 0.0) continue;
      if (nz / length > 0.7) {
        up += band;
        ++ups;
      } else if (nz / length < -0.7) {
        down += band;
        ++downs;
      }
      ++faces;
    }
    if (ups > 0 && downs > 0) {
      EXPECT_GT(up / ups, down / downs + 2.0) << "object " << e;
    }
  }
  EXPECT_GT(faces, 500);
}

TEST_F(GeneratedScene, TheBannerIsPosedByAChainOfBlendedAndAssignedBones) {
  for (const scenefile::Group& g : file->groups) {
    if (!g.hasSkin) continue;
    EXPECT_GE(g.bones.size(), 4u);
    const scenefile::Object& o = g.objects[g.skinObject];
    std::vector<int> assigns(o.vertices.size(), 0), blends(o.vertices.size(), 0);
    std::vector<double> weight(o.vertices.size(), 0);
    std::vector<size_t> firstBlendBone(o.vertices.size(), 99), assignBone(o.vertices.size(), 0);
    for (size_t b = 0; b < g.bones.size(); ++b) {
      for (const scenefile::Influence& i : g.bones[b].influences) {
        if (i.assign) {
          ++assigns[i.vertex];
          assignBone[i.vertex] = b;
        } else {
          ++blends[i.vertex];
          weight[i.vertex] += i.weight;
          firstBlendBone[i.vertex] = std::min(firstBlendBone[i.vertex], b);
        }
      }
    }
    int assigned = 0, blended = 0;
    for (size_t v = 0; v < o.vertices.size(); ++v) {
      EXPECT_LE(assigns[v], 1) << v;
      EXPECT_GT(assigns[v] + blends[v], 0) << v;  // every vertex is posed
      if (blends[v] > 0) {
        EXPECT_NEAR(weight[v], 1.0, 1e-6) << v;
        // An assignment after a blend would throw the blend away.
        if (assigns[v] > 0) {
          EXPECT_LT(assignBone[v], firstBlendBone[v]) << v;
        }
      }
      assigned += assigns[v] > 0 && blends[v] == 0;
      blended += blends[v] >= 2;
    }
    EXPECT_GT(assigned, 0);
    EXPECT_GT(blended, 0);
    // At key 0 the posed cloth hangs where its rest shape is, give or take the sway.
    std::vector<Vec3> posed(o.vertices.size());
    for (const scenefile::Bone& b : g.bones) {
      const Pose pose = PoseOf(g.nodes[b.node].Keys()[0]);
      for (const scenefile::Influence& i : b.influences) {
        const Vec3 p = pose.Apply(V(i.offset));
        posed[i.vertex] = i.assign ? p : posed[i.vertex] + p * i.weight;
      }
    }
    for (size_t v = 0; v < o.vertices.size(); ++v) {
      EXPECT_LT(Length(posed[v] - V(o.vertices[v])), 30.0) << v;
    }
    return;
  }
  FAIL() << "no skinned object";
}

TEST_F(GeneratedScene, TheCameraFliesLongEnoughAndEveryTrackSpansIt) {
  ASSERT_GE(camera.size(), 2300u);
  size_t repeated = 0;
  for (const scenefile::Group& g : file->groups) {
    for (const scenefile::Node& n : g.nodes) {
      EXPECT_EQ(static_cast<size_t>(n.keyCount), camera.size()) << n.name;
      for (const scenefile::Run& r : n.runs) repeated += r.repeat > 1;
    }
  }
  EXPECT_GT(repeated, 20u);  // still nodes and the camera's pauses are stored as runs
}

TEST_F(GeneratedScene, TheCameraFliesThroughOpenSpaceWithoutCrossingAWall) {
  for (size_t k = 0; k + 1 < camera.size(); ++k) {
    const Vec3 a = V(camera[k].position), b = V(camera[k + 1].position);
    ASSERT_FALSE(caster->Occluded(a, b - a, 1.0)) << "between keys " << k << " and " << k + 1;
    if (k % 25 == 0) {
      EXPECT_EQ(OpenSpaceFault(a, 3.0), "") << "key " << k;
    }
  }
}

TEST_F(GeneratedScene, NoWallFillsTheViewForMoreThanAMoment) {
  // A grid of rays over the 60-degree view: when most of them meet the set within arm's reach,
  // the screen is one blurred wall. A moment of that is a turn past a corner; a second is the
  // camera grazing the wall.
  constexpr double kNear = 45;
  constexpr int kColumns = 8, kRows = 6;
  constexpr size_t kLongestKeys = 27;  // about a second at 27.3 keys a second
  const double half = std::tan(30.0 * 3.14159265 / 180);
  size_t run = 0, longest = 0, longestEnd = 0;
  for (size_t k = 0; k < camera.size(); ++k) {
    const Pose eye = PoseOf(camera[k]);
    int near = 0;
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        const Vec3 local{(2.0 * (column + 0.5) / kColumns - 1) * half,
                         (2.0 * (row + 0.5) / kRows - 1) * half * 0.75, -1};
        const Vec3 direction = Normalized(eye.Apply(local) - eye.t);
        const double hit = caster->Nearest(eye.t, direction, kNear);
        near += hit > 0;
      }
    }
    run = 2 * near > kColumns * kRows ? run + 1 : 0;
    if (run > longest) {
      longest = run;
      longestEnd = k;
    }
  }
  EXPECT_LE(longest, kLongestKeys)
      << "a wall fills the view for " << longest << " keys up to key " << longestEnd;
}

TEST_F(GeneratedScene, TheFireBurnsOnTheHearthInsideTheFireplace) {
  const Vec3 fire{-33.134, 75.062, 196.227};
  EXPECT_EQ(OpenSpaceFault(fire, 0.5), "");
  const double down = caster->Nearest(fire, {0, 0, -1}, 100);
  const double up = caster->Nearest(fire, {0, 0, 1}, 200);
  EXPECT_GT(down, 0);
  EXPECT_LT(down, 12);  // just above the logs and the hearth
  EXPECT_GT(up, 30);    // room for the flames under the fireplace's top
  EXPECT_LT(up, 80);
  EXPECT_TRUE(Shows(0, fire));  // the first frame shows it
}

TEST_F(GeneratedScene, TheCameraShowsEachMovingObjectInItsWindowAndTheTorch) {
  const auto list = Registered();
  ASSERT_EQ(list.size(), 13u);
  auto inWindow = [](size_t entry, int t) {
    switch (entry) {
      case 7:
        return t >= 1080 && t <= 2055;
      case 8:
        return t >= 2100;
      case 10:
        return t <= 2100;
      case 11:
        return t <= 1080 || t >= 2055;
      default:
        return true;
    }
  };
  for (size_t e = 3; e < list.size(); ++e) {
    const scenefile::Group& g = file->groups[list[e].first];
    const scenefile::Object& o = g.objects[list[e].second];
    Vec3 centre;
    for (const auto& v : o.vertices) centre = centre + V(v) * (1.0 / o.vertices.size());
    const std::vector<scenefile::Run> track = g.nodes[o.node].Keys();
    int shown = 0;
    for (int k = 0; k < static_cast<int>(camera.size()); ++k) {
      if (inWindow(e, k) && Shows(k, PoseOf(track[k]).Apply(centre))) ++shown;
    }
    EXPECT_GT(shown, 30) << "entry " << e << " " << g.nodes[o.node].name;
  }
  // The torch: a light named for it, and its flame's node in view while it burns.
  bool torchLight = false;
  const scenefile::Node* spray = nullptr;
  for (const scenefile::Group& g : file->groups) {
    for (const scenefile::Light& l : g.lights) {
      torchLight |= g.nodes[l.node].name.find("antorcha") != std::string::npos;
    }
    for (const scenefile::Node& n : g.nodes) {
      if (n.name == "Spray antorcha mano") spray = &n;
    }
  }
  EXPECT_TRUE(torchLight);
  ASSERT_NE(spray, nullptr);
  const std::vector<scenefile::Run> torch = spray->Keys();
  int shown = 0;
  for (int k = 1151; k < 2040; ++k) shown += Shows(k, V(torch[k].position));
  EXPECT_GT(shown, 800);
  // The flame is lit on its bracket, in view, rather than appearing in the hand; once carried it
  // stays far enough ahead to read as a flame, not a blob over the view.
  const Vec3 bracket{-37, -330, 221};
  EXPECT_LT(Length(V(torch[1151].position) - bracket), 10);
  EXPECT_TRUE(Shows(1151, V(torch[1151].position)));
  for (int k = 1260; k < 2040; k += 10) {
    EXPECT_GT(Length(V(torch[k].position) - PoseOf(camera[k]).t), 80) << "key " << k;
  }
}

TEST_F(GeneratedScene, TheTorchIsAStickUnderItsFlameOnTheBracketAndInTheHand) {
  const scenefile::Node* spray = nullptr;
  for (const scenefile::Group& g : file->groups) {
    for (const scenefile::Node& n : g.nodes) {
      if (n.name == "Spray antorcha mano") spray = &n;
    }
  }
  ASSERT_NE(spray, nullptr);
  const std::vector<scenefile::Run> flame = spray->Keys();
  // The stick is drawn as part of the skinned object, on a bone that follows the flame's node.
  const scenefile::Bone* stick = nullptr;
  std::vector<scenefile::Run> stickKeys;
  for (const scenefile::Group& g : file->groups) {
    for (const scenefile::Bone& b : g.bones) {
      const std::vector<scenefile::Run> keys = g.nodes[b.node].Keys();
      bool follows = keys.size() == flame.size();
      for (size_t k = 0; follows && k < keys.size(); ++k) {
        follows = Length(V(keys[k].position) - V(flame[k].position)) < 1e-3;
      }
      if (follows) {
        stick = &b;
        stickKeys = keys;
      }
    }
  }
  ASSERT_NE(stick, nullptr) << "no bone carries a stick with the flame";
  double reach = 0.0;
  for (const scenefile::Influence& i : stick->influences) {
    EXPECT_TRUE(i.assign);
    reach = std::max(reach, -static_cast<double>(i.offset[2]));
  }
  EXPECT_GT(reach, 25.0) << "the stick is too short to hold";
  // Points down the stick's axis from the flame, at key k.
  auto down = [&](int k, double d) { return PoseOf(stickKeys[k]).Apply({0, 0, -d}); };
  for (int k = 0; k < static_cast<int>(stickKeys.size()); k += 10) {
    EXPECT_LT(down(k, reach).z, V(flame[k].position).z - 20) << "the torch tips over at key " << k;
  }
  // On the bracket the stick passes through it.
  const Vec3 through = down(1151, 7);
  EXPECT_GT(through.x, -40);
  EXPECT_LT(through.x, -34);
  EXPECT_GT(through.y, -333);
  EXPECT_LT(through.y, -327);
  EXPECT_GT(through.z, 216);
  EXPECT_LT(through.z, 222);
  // Carried, the stick shows below the flame.
  int carried = 0, shown = 0;
  for (int k = 1260; k < 2040; k += 10, ++carried) shown += Shows(k, down(k, 12));
  EXPECT_GT(shown, carried * 8 / 10);
}

TEST_F(GeneratedScene, StaticTrianglesFillTheBigListAndTheTree) {
  int big = 0, small = 0;
  for (const Triangle& t : *world) {
    const double area = 0.5 * Length(Cross(t.c - t.a, t.b - t.a));
    EXPECT_GT(area, 1e-3);  // no degenerate face: every normal is defined
    (area >= 3500 ? big : small) += 1;
  }
  EXPECT_GE(big, 8);
  EXPECT_GT(small, 20 * big);
}

TEST_F(GeneratedScene, MaterialsUseBothModesAndNameTexturesTheArchiveHolds) {
  std::map<int32_t, int> modes;
  std::vector<uint8_t> rgb(3 * kMaxPicturePixels);
  for (const scenefile::Material& m : file->materials) {
    ++modes[m.mode];
    EXPECT_EQ(m.mode == 3, !m.lightmap.empty()) << m.name;
    // Stored as a modelling package would: another extension, often a whole path.
    EXPECT_EQ(m.texture.find(".tga"), std::string::npos) << m.texture;
    const std::string entry = content::scene::TextureEntryName(m.texture);
    int32_t w = 0, h = 0;
    ASSERT_EQ(ReadTga24(*archive, entry.c_str(), w, h, rgb), kPictureRead) << entry;
    for (int32_t n : {w, h}) EXPECT_TRUE(n > 0 && n <= 512 && (n & (n - 1)) == 0) << entry;
    const auto [lo, hi] = std::minmax_element(rgb.begin(), rgb.begin() + 3 * w * h);
    EXPECT_GT(*hi - *lo, 40) << entry;
  }
  EXPECT_GT(modes[1], 0);
  EXPECT_GT(modes[3], 0);
  // A name given twice (the loader keeps the first), and an object whose faces name global
  // material indices, as exporters write them.
  std::set<std::string> names;
  bool repeatedName = false;
  for (const scenefile::Material& m : file->materials) repeatedName |= !names.insert(m.name).second;
  EXPECT_TRUE(repeatedName);
  bool globalSlots = false;
  for (const scenefile::Group& g : file->groups) {
    for (const scenefile::Object& o : g.objects) globalSlots |= o.materialNames.empty();
  }
  EXPECT_TRUE(globalSlots);
  // Lightmapped faces sample inside the atlas.
  for (const scenefile::Group& g : file->groups) {
    for (const scenefile::Object& o : g.objects) {
      for (const scenefile::Face& f : o.faces) {
        const std::string& name =
            o.materialNames.empty() ? file->materials[f.slot].name : o.materialNames[f.slot];
        const auto m = std::find_if(file->materials.begin(), file->materials.end(),
                                    [&](const scenefile::Material& x) { return x.name == name; });
        if (m->mode != 3) continue;
        for (float c : f.lightmapUv) ASSERT_TRUE(c > 0.0f && c < 1.0f);
      }
    }
  }
}

TEST_F(GeneratedScene, TheLightmapAndTheFlameAreWorthLookingAt) {
  std::vector<uint8_t> rgb(3 * kMaxPicturePixels);
  int32_t w = 0, h = 0;
  ASSERT_EQ(ReadTga24(*archive, "Laymaps.tga", w, h, rgb), kPictureRead);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 512);
  double sum = 0;
  int bright = 0, dark = 0;
  for (int32_t n = 0; n < w * h; ++n) {
    const int v = (rgb[3 * n] + rgb[3 * n + 1] + rgb[3 * n + 2]) / 3;
    sum += v;
    bright += v > 160;
    dark += v < 40;
  }
  const double mean = sum / (w * h);
  EXPECT_GT(mean, 60);  // around neutral grey, lit and shadowed
  EXPECT_LT(mean, 150);
  EXPECT_GT(bright, 500);
  EXPECT_GT(dark, 500);

  std::vector<uint8_t> rgba(4 * kMaxPicturePixels);
  ASSERT_EQ(ReadTga32(*archive, "firepart.tga", w, h, rgba), kPictureRead);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 64);
  // Strongest in the middle, fading out to clear corners.
  auto alpha = [&](int x, int y) { return rgba[4 * (y * 64 + x) + 3]; };
  EXPECT_GT(alpha(32, 32), 60);
  EXPECT_GT(alpha(32, 32), alpha(32, 44));
  EXPECT_GT(alpha(32, 44), alpha(32, 56));
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(63, 63), 0);
}

TEST_F(GeneratedScene, ABuildOnAnotherNumberOfThreadsGivesTheSameFileAndLightmap) {
  const content::scene::BuiltScene again = content::scene::BuildScene(3);
  EXPECT_EQ(content::scene::EncodeScene(again.model), *bytes);
  std::vector<uint8_t> rgb(3 * kMaxPicturePixels);
  int32_t w = 0, h = 0;
  ASSERT_EQ(ReadTga24(*archive, "Laymaps.tga", w, h, rgb), kPictureRead);
  ASSERT_EQ(w, again.lightmap.Width());
  ASSERT_EQ(h, again.lightmap.Height());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const content::Rgba c = again.lightmap.At(x, y);
      const uint8_t* shipped = &rgb[3 * (y * w + x)];
      ASSERT_TRUE(shipped[0] == c.r && shipped[1] == c.g && shipped[2] == c.b) << x << " " << y;
    }
  }
}

}  // namespace
