/*
 * Sends small scenes through the loader, SceneEffect and the draw code, then checks the draws,
 * stamps and counters that come out. A test describes a SceneSpec, PreparedScene turns it into
 * bytes, loads them and prepares the effect, and a SceneRenderer records the device calls made
 * while drawing. The camera has to be updated before the octree is drawn, because the view
 * supplies the planes and the frame stamp used there. A SceneRenderer has to exist before the
 * first draw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "effects/scene/scene_effect.h"
#include "platform/clock/clock.h"
#include "scene/scene_fixture.h"

using namespace scenetest;

namespace {

// Static geometry carries two sets of texture coordinates, the second for the lightmap. Moving
// objects and the fire draw with D3DFVF_TLVERTEX, so the format alone tells static draws from the
// rest in a recording.
constexpr DWORD kStaticFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;

// A group of static triangles at z = -50, under a camera at the origin looking down (-z).
struct TriangleSet {
  std::vector<std::array<Vector3, 3>> triangles;
  SceneSpec Spec() const {
    SceneSpec spec;
    GroupSpec group;
    group.nodes.push_back(Node("set"));
    group.nodes.push_back(Node("camera", 100));
    group.cameras = {1};
    ObjectSpec object;
    for (const auto& t : triangles) {
      FaceSpec face;
      for (int c = 0; c < 3; ++c) {
        // The size is read before the corner is appended, so it is that corner's own index.
        // Corners are never shared: the second triangle gets 3, 4 and 5.
        face.index[c] = static_cast<int32_t>(object.positions.size());
        object.positions.push_back(t[c]);
      }
      object.faces.push_back(face);
    }
    object.materialNames = {"stone"};
    group.objects.push_back(object);
    spec.groups.push_back(group);
    spec.materials = {{"stone", "stone.tga", "", 1}};
    return spec;
  }
};

// The corners run counterclockwise as the camera at the origin sees them, which makes this the
// front side. Swapping two corners would turn the triangle away and it would be culled. Both legs
// have length size, so the area is half its square.
std::array<Vector3, 3> Facing(float x, float y, float size) {
  return {Vector3{x, y, -50}, Vector3{x + size, y, -50}, Vector3{x, y + size, -50}};
}

// A loaded and prepared scene for one test. A failed load leaves effect.scene null instead of
// stopping the test, so each test checks that pointer before it uses the effect.
struct PreparedScene {
  TextureRequests textures;
  SceneEffect effect;
  explicit PreparedScene(const SceneSpec& spec, int width = 640, int height = 480) {
    effect.viewport = {0, 0, width, height};
    auto scene = MustLoad(WriteScene(spec), textures);
    // 6 is the texture slot for the fire; a later test looks for that slot's texture on stage 0.
    // It has to stay within the eight fake textures of SceneRenderer.
    if (scene) effect.Prepare(std::move(scene), 6);
  }
  void UpdateCamera(float t = 0.0f) {
    UpdateSceneCamera(effect.view, *effect.scene, effect.viewport, t);
  }
  // Clearing the cache first makes the draw bind its material again, even if the last draw ended
  // on the same one.
  void DrawStatic() {
    effect.materialCache.Clear();
    DrawOctree(effect.octree, {effect.view, effect.scene->materials, effect.materialCache});
  }
};

uint32_t VerticesDrawn(const SceneDevice& device, DWORD format) {
  uint32_t n = 0;
  for (const RecordedSceneDraw& draw : device.draws) {
    if (draw.vertexFormat == format) n += draw.vertexCount;
  }
  return n;
}

// Counts leaves, not mentions: a leaf returns 1 at its first hit, so a polygon listed twice in one
// leaf still counts once. Inner nodes add up their children and skip the null ones.
int LeavesHolding(const OctreeNode& node, uint32_t polygon) {
  if (node.leaf) {
    for (const CommandEntry& entry : node.list) {
      for (uint32_t p : entry.polygons) {
        if (p == polygon) return 1;
      }
    }
    return 0;
  }
  int n = 0;
  for (const auto& child : node.children) {
    if (child) n += LeavesHolding(*child, polygon);
  }
  return n;
}

TEST(SceneCamera, ProjectsAheadToTheCentreAndBoundsTheVolume) {
  TriangleSet set{{Facing(0, 0, 1)}};
  PreparedScene prepared(set.Spec());
  ASSERT_TRUE(prepared.effect.scene);
  prepared.UpdateCamera();
  const SceneView& view = prepared.effect.view;
  EXPECT_EQ(view.frameStamp, 1);
  const ScreenPoint ahead = view.Project({0, 0, -50});
  EXPECT_NEAR(ahead.x, 320.0f, 1e-3f);
  EXPECT_NEAR(ahead.y, 240.0f, 1e-3f);
  EXPECT_GT(ahead.z, 0.0f);
  EXPECT_LT(ahead.z, 1.0f);
  EXPECT_NEAR(ahead.rhw, 1.0f / 50.0f, 1e-6f);
  // The horizontal field of view is 60 degrees: the edge at 50 units is 50 tan 30 away.
  const float edge = 50.0f * std::tan(30.0f * 3.141592f / 180.0f);
  EXPECT_NEAR(std::fabs(view.Project({edge, 0, -50}).x - 320.0f), 320.0f, 0.05f);

  // The near limit lies beyond 0.5 and the far one between 2499 and 2501. Vertically the view
  // reaches 480/640 = 0.75 of the horizontal edge, about 21.65 at 50 units, so 0.74 of the edge is
  // inside and 0.76 is outside.
  const struct {
    Vector3 point;
    bool inside;
  } cases[] = {{{0, 0, -50}, true},
               {{0, 0, 5}, false},
               {{0, 0, -0.5f}, false},
               {{0, 0, -2499}, true},
               {{0, 0, -2501}, false},
               {{edge * 1.01f, 0, -50}, false},
               {{0, edge * 0.74f, -50}, true},
               {{0, edge * 0.76f, -50}, false}};
  for (const auto& c : cases) {
    bool inside = true;
    for (const ViewPlane& plane : view.planes) inside = inside && plane.Distance(c.point) >= 0.0f;
    EXPECT_EQ(inside, c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;
  }
}

TEST(SceneCamera, WithoutACameraStandsAt200LookingDown) {
  Scene scene;
  SceneView view;
  UpdateSceneCamera(view, scene, {0, 0, 800, 600}, 0.0f);
  EXPECT_EQ(view.cameraPosition.z, 200.0f);
  EXPECT_EQ(view.nearDistance, 0.1f);
  EXPECT_NEAR(view.Project({0, 0, 0}).x, 400.0f, 1e-3f);
  EXPECT_NEAR(view.Project({0, 0, 0}).rhw, 1.0f / 200.0f, 1e-7f);
}

TEST(SceneOctreeBuild, AreaOf3500GoesToTheBigList) {
  // The areas sit on either side of the limit: 70 * 100 / 2 = 3500 for the first and 69.99 * 100 /
  // 2 = 3499.5 for the second. The first also lies far to the right, so it would stretch the
  // tree's box if it were let in.
  TriangleSet set{{{Vector3{5000, 0, -50}, Vector3{5070, 0, -50}, Vector3{5000, 100, -50}},
                   {Vector3{0, 0, -50}, Vector3{69.99f, 0, -50}, Vector3{0, 100, -50}}}};
  PreparedScene prepared(set.Spec());
  ASSERT_TRUE(prepared.effect.scene);
  const SceneOctree& octree = prepared.effect.octree;
  ASSERT_EQ(octree.bigList.size(), 2u);
  EXPECT_TRUE(octree.bigList[0].marker);
  ASSERT_EQ(octree.bigList[1].polygons.size(), 1u);
  const uint32_t big = octree.bigList[1].polygons[0];
  EXPECT_EQ(octree.polygons[big].corners[1].u, 1.0f);
  EXPECT_EQ(octree.vertices[octree.polygons[big].vertices[0]].position.x, 5000.0f);
  // The tree holds only the small one, and its box only that one's corners.
  ASSERT_EQ(octree.mainList.size(), 2u);
  EXPECT_EQ(octree.mainList[1].polygons.size(), 1u);
  EXPECT_EQ(LeavesHolding(*octree.root, big), 0);
  EXPECT_EQ(octree.rootMaximum.x, 69.99f);

  // Drawn every frame, even far outside the view.
  SceneRenderer renderer(640, 480);
  prepared.UpdateCamera();
  prepared.DrawStatic();
  EXPECT_EQ(VerticesDrawn(renderer.device, kStaticFormat), 6u);
  EXPECT_EQ(prepared.effect.octree.polygonsDrawn, 2u);
}

TEST(SceneOctreeDraw, ATriangleInTwoVisibleLeavesIsDrawnOnce) {
  // Corner triangles far outside the view make the leaves near the middle cross its edges.
  // The middle one reaches past the right edge of the view, so the leaves holding it cross it.
  TriangleSet set{{Facing(-200, -150, 1),
                   Facing(199, 149, 1),
                   {Vector3{-10, -1, -50}, Vector3{60, -1, -50}, Vector3{-10, 1, -50}}}};
  PreparedScene prepared(set.Spec());
  ASSERT_TRUE(prepared.effect.scene);
  const SceneOctree& octree = prepared.effect.octree;
  ASSERT_TRUE(octree.root);
  uint32_t middle = 0;
  for (uint32_t k = 0; k < octree.polygons.size(); ++k) {
    if (octree.vertices[octree.polygons[k].vertices[0]].position.x == -10.0f) middle = k;
  }
  // With the triangle in fewer than two leaves, drawing it once would prove nothing.
  ASSERT_GE(LeavesHolding(*octree.root, middle), 2);

  SceneRenderer renderer(640, 480);
  // The second frame checks that a new stamp makes the triangle drawable again and that the
  // counters do not add up across frames.
  for (int frame = 0; frame < 2; ++frame) {
    renderer.device.draws.clear();
    prepared.UpdateCamera();
    prepared.DrawStatic();
    EXPECT_EQ(VerticesDrawn(renderer.device, kStaticFormat), 3u) << frame;
    EXPECT_EQ(octree.polygonsDrawn, 1u);
    EXPECT_EQ(octree.verticesProjected, 3u);
    for (const RecordedSceneDraw& draw : renderer.device.draws) {
      EXPECT_EQ(draw.flags, kDrawDoNotLight);  // crossing leaves clip
      EXPECT_EQ(draw.Vertices2()[0].color, 0xFFFFFFFFu);
      EXPECT_EQ(draw.Vertices2()[0].specular, 0xFFFFFFFFu);
    }
  }
}

TEST(SceneOctreeDraw, AFullyVisibleSetIsDrawnWithoutClipping) {
  TriangleSet set{{Facing(-5, -5, 2), Facing(3, 3, 2)}};
  PreparedScene prepared(set.Spec());
  ASSERT_TRUE(prepared.effect.scene);
  SceneRenderer renderer(640, 480);
  prepared.UpdateCamera();
  prepared.DrawStatic();
  ASSERT_EQ(renderer.device.draws.size(), 1u);
  EXPECT_EQ(renderer.device.draws[0].flags, kDrawDoNotLight | kDrawDoNotClip);
  EXPECT_EQ(renderer.device.draws[0].vertexCount, 6u);
  // Texture and lightmap coordinates per corner.
  const D3DTLVERTEX2* v = renderer.device.draws[0].Vertices2();
  EXPECT_EQ(v[1].tu, 1.0f);
  EXPECT_EQ(v[2].tv2, 1.0f);
}

TEST(SceneOctreeDraw, ATriangleSeenFromBehindIsNeitherDrawnNorProjected) {
  TriangleSet set{{{Vector3{0, 0, -50}, Vector3{0, 3, -50}, Vector3{3, 0, -50}}}};
  PreparedScene prepared(set.Spec());
  ASSERT_TRUE(prepared.effect.scene);
  SceneRenderer renderer(640, 480);
  prepared.UpdateCamera();
  prepared.DrawStatic();
  EXPECT_EQ(VerticesDrawn(renderer.device, kStaticFormat), 0u);
  EXPECT_EQ(prepared.effect.octree.verticesProjected, 0u);
  // The facing test comes before projection: the vertex keeps its initial stamp, while the polygon
  // is stamped even though it was rejected. A polygon's stamp therefore means examined in this
  // frame, not drawn.
  EXPECT_EQ(prepared.effect.octree.vertices[0].stamp, kNoFrameStamp);
  EXPECT_EQ(prepared.effect.octree.polygons[0].stamp, prepared.effect.view.frameStamp);
}

TEST(SceneOctreeDraw, ATriangleReachingBehindTheCameraIsCutAtTheNearDepth) {
  // A wall beside the camera running from in front of it to behind it.
  TriangleSet set{{{Vector3{-10, -5, 40}, Vector3{-10, -5, -100}, Vector3{-10, 5, -100}}}};
  set.triangles.push_back(Facing(-300, -300, 1));  // widens the box past the view
  PreparedScene prepared(set.Spec());
  ASSERT_TRUE(prepared.effect.scene);
  SceneRenderer renderer(640, 480);
  prepared.UpdateCamera();
  prepared.DrawStatic();
  const uint32_t n = VerticesDrawn(renderer.device, kStaticFormat);
  // Cutting one corner off a triangle leaves four, which must reach the device as whole triangles.
  ASSERT_EQ(n % 3, 0u);
  ASSERT_GT(n, 0u);
  for (const RecordedSceneDraw& draw : renderer.device.draws) {
    for (DWORD k = 0; k < draw.vertexCount; ++k) {
      EXPECT_GE(draw.Vertices2()[k].sz, -1e-6f);
      EXPECT_GT(draw.Vertices2()[k].rhw, 0.0f);
    }
  }
}

TEST(SceneMaterialCache, SkipsRepeatsAndRebindsAfterALightmappedMaterial) {
  SceneRenderer renderer(64, 64);
  std::vector<SceneMaterial> materials(5);
  materials[0].mode = 1;
  materials[0].textureSlot = 2;
  materials[1].mode = 1;
  materials[1].textureSlot = 2;
  materials[2].mode = 3;
  materials[2].textureSlot = 4;
  materials[2].lightmapSlot = 5;
  materials[3].mode = 1;
  materials[3].textureSlot = 2;
  materials[4].mode = 7;
  materials[4].textureSlot = 1;
  MaterialCache cache;
  SceneDevice& device = renderer.device;
  auto stage0Binds = [&] {
    int n = 0;
    for (const auto& [stage, texture] : device.textureCalls) n += stage == 0 ? 1 : 0;
    return n;
  };

  SetMaterial(cache, materials, 0);
  SetMaterial(cache, materials, 1);  // same texture: bound once
  EXPECT_EQ(stage0Binds(), 1);
  EXPECT_EQ(device.bound[0], renderer.Texture(2));
  EXPECT_EQ(device.bound[1], nullptr);
  // The extra parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_EQ((device.stageStates[{1, D3DTSS_COLOROP}]), static_cast<DWORD>(D3DTOP_DISABLE));

  SetMaterial(cache, materials, 2);
  EXPECT_EQ(device.bound[0], renderer.Texture(4));
  EXPECT_EQ(device.bound[1], renderer.Texture(5));
  // The lightmap stage doubles the product, so a lightmap value of one half leaves the texture
  // unchanged, and it reads the second coordinate set.
  EXPECT_EQ((device.stageStates[{1, D3DTSS_COLOROP}]), static_cast<DWORD>(D3DTOP_MODULATE2X));
  EXPECT_EQ((device.stageStates[{1, D3DTSS_TEXCOORDINDEX}]), 1u);
  EXPECT_EQ((device.stageStates[{0, D3DTSS_COLOROP}]), static_cast<DWORD>(D3DTOP_MODULATE));

  SetMaterial(cache, materials, 3);  // its own texture again, after the lightmapped one
  EXPECT_EQ(device.bound[0], renderer.Texture(2));
  EXPECT_EQ(device.bound[1], nullptr);

  // The count is taken just before the repeats, so a single further SetTexture call on either
  // stage fails the check. lastMaterial still moves on to 4, although nothing was bound for it.
  const size_t calls = device.textureCalls.size();
  SetMaterial(cache, materials, 3);
  SetMaterial(cache, materials, 4);  // another mode changes nothing
  EXPECT_EQ(device.textureCalls.size(), calls);
  EXPECT_EQ(cache.lastMaterial, 4);
}

TEST(SceneTimeline, FramesAdvanceByElapsedTimeAndLoop) {
  TriangleSet set{{Facing(0, 0, 1)}};
  PreparedScene prepared(set.Spec());
  ASSERT_TRUE(prepared.effect.scene);
  SceneRenderer renderer(640, 480);
  platform::clock::UseVirtualClock(10);  // a frame of 100 ms
  platform::clock::AdvanceFrame();
  // Activate falls between two clock steps, so the render sees one frame of 0.1 s. The time
  // advances by 2.73, which is 27.3 scene units per second.
  prepared.effect.Activate();
  platform::clock::AdvanceFrame();
  prepared.effect.Render();
  EXPECT_NEAR(prepared.effect.sceneTime, 2.73f, 1e-5f);
  // The virtual clock is global; without this later tests would run on it.
  platform::clock::Reset();

  EXPECT_EQ(prepared.effect.scene->sceneLength, 100.0f);
  // RenderSceneFrame takes scene units, not seconds: 2.73 + 97 = 99.73. Another 0.5 would give
  // 100.23, past the length of 100, and the time goes back to 0 and not to the remainder of 0.23.
  prepared.effect.RenderSceneFrame(97.0f);
  EXPECT_NEAR(prepared.effect.sceneTime, 99.73f, 1e-4f);
  prepared.effect.RenderSceneFrame(0.5f);
  EXPECT_EQ(prepared.effect.sceneTime, 0.0f);
}

TEST(SceneTimeline, MaterialCacheStartsAfreshEachFrame) {
  TriangleSet set{{Facing(0, 0, 2)}};
  PreparedScene prepared(set.Spec());
  ASSERT_TRUE(prepared.effect.scene);
  SceneRenderer renderer(640, 480);
  // The first frame leaves the fire's texture on stage 0. If the cache carried over, the second
  // frame would take material 0 as still bound and draw the triangle with the fire's texture.
  for (int frame = 0; frame < 2; ++frame) {
    renderer.device.draws.clear();
    prepared.effect.RenderSceneFrame(0.1f);
    int staticDraws = 0;
    for (const RecordedSceneDraw& draw : renderer.device.draws) {
      if (draw.vertexFormat != kStaticFormat) continue;
      ++staticDraws;
      EXPECT_EQ(draw.stage0, renderer.Texture(0)) << "frame " << frame;
    }
    EXPECT_EQ(staticDraws, 1);
  }
  // Between the frames the fire bound its own texture behind the cache's back.
  bool fireBound = false;
  for (const auto& [stage, texture] : renderer.device.textureCalls) {
    fireBound = fireBound || (stage == 0 && texture == renderer.Texture(6));
  }
  EXPECT_TRUE(fireBound);
}

// Three groups of two moving objects each, named by group and place, on nodes that move in x.
SceneSpec MovingSpec(bool torch) {
  SceneSpec spec;
  for (int g = 0; g < 3; ++g) {
    GroupSpec group;
    NodeSpec moving = Node("puerta movil", 0);
    moving.keyCount = 3000;
    // Key 0 is at x = 0 and keys 1 to 2999 at x = 100, so the whole movement falls between time 0
    // and 1. The repeats have to add up to keyCount.
    moving.runs = {Run(1, {0, 0, 0}), Run(2999, {100, 0, 0})};
    group.nodes.push_back(Node("wall"));
    group.nodes.push_back(moving);
    for (int o = 0; o < 3; ++o) {
      ObjectSpec object;
      object.positions = {{0, 0, -50}, {1, 0, -50}, {0, 1, -50}};
      object.faces = {FaceSpec{}};
      object.node = o == 0 ? 0 : 1;  // the first of each group is static
      object.materialNames = {"stone"};
      object.faces[0].uv[0] = static_cast<float>(10 * g + o);  // tells the objects apart
      group.objects.push_back(object);
    }
    spec.groups.push_back(group);
  }
  if (torch) {
    GroupSpec& group = spec.groups[0];
    NodeSpec hand = Node("Spray antorcha mano", 0);
    hand.keyCount = 3000;
    hand.runs = {Run(1, {0, 0, -40}), Run(2999, {30, 0, -40})};
    group.nodes.push_back(hand);
    group.nodes.push_back(Node("luz antorcha"));
    group.lights = {{3, {}}};
  }
  spec.groups[2].nodes.push_back(Node("camera", 2300));
  spec.groups[2].cameras = {2};
  spec.materials = {{"stone", "stone.tga", "", 1}};
  return spec;
}

TEST(SceneMovingObjects, FirstOfEachGroupIsListedTwice) {
  PreparedScene prepared(MovingSpec(false));
  ASSERT_TRUE(prepared.effect.scene);
  const PtrList<MovingObject>& list = prepared.effect.moving.entries;
  // Three firsts plus two moving objects in each of three groups make 9. The list starts with the
  // first moving object of each group and then runs through the groups in full.
  ASSERT_EQ(list.Count(), 9u);
  const std::vector<float> expected = {1, 11, 21, 1, 2, 11, 12, 21, 22};
  for (uint32_t k = 0; k < list.Count(); ++k) {
    EXPECT_EQ(list[k]->object->faces[0].uv[0], expected[k]) << k;
    EXPECT_EQ(list[k]->buckets.size(), 1u);
  }
  // The static first objects are baked into the set.
  EXPECT_EQ(prepared.effect.octree.polygons.size(), 3u);
}

TEST(SceneMovingObjects, BucketsFollowTheSlotsAsRead) {
  SceneSpec spec = MovingSpec(false);
  // Group 0, object 1: two names, faces in slots 1, 0, 1.
  ObjectSpec& named = spec.groups[0].objects[1];
  named.materialNames = {"stone", "wood"};
  // These faces differ only in their slots. Buckets come out in slot order, not in the order in
  // which the faces name them.
  named.faces = {FaceSpec{}, FaceSpec{}, FaceSpec{}};
  named.faces[0].slot = 1;
  named.faces[2].slot = 1;
  // Group 1, object 1: no names, faces naming global materials 1 and 0.
  ObjectSpec& direct = spec.groups[1].objects[1];
  // Without names a face's slot is taken directly as an index into the scene's materials.
  direct.materialNames.clear();
  direct.faces = {FaceSpec{}, FaceSpec{}};
  direct.faces[0].slot = 1;
  spec.materials.push_back({"wood", "wood.tga", "", 1});
  PreparedScene prepared(spec);
  ASSERT_TRUE(prepared.effect.scene);
  const PtrList<MovingObject>& list = prepared.effect.moving.entries;
  const MovingObject& a = *list[0];
  ASSERT_EQ(a.buckets.size(), 2u);
  EXPECT_EQ(a.buckets[0].faces.size(), 1u);
  EXPECT_EQ(a.buckets[1].faces.size(), 2u);
  EXPECT_EQ(a.buckets[1].faces[0]->material, 1);
  const MovingObject& b = *list[1];
  ASSERT_EQ(b.buckets.size(), 2u);
  EXPECT_EQ(b.buckets[0].faces[0]->material, 0);
  EXPECT_EQ(b.buckets[1].faces[0]->material, 1);
}

TEST(SceneMovingObjects, WindowsOfTheSceneClock) {
  const struct {
    float t;
    std::vector<uint32_t> shown;
  } cases[] = {
      {0.0f, {3, 4, 5, 6, 9, 10, 11, 12}},    {1080.0f, {3, 4, 5, 6, 7, 9, 10, 11, 12}},
      {1500.0f, {3, 4, 5, 6, 7, 9, 10, 12}},  {2055.0f, {3, 4, 5, 6, 7, 9, 10, 11, 12}},
      {2099.0f, {3, 4, 5, 6, 9, 10, 11, 12}}, {2100.0f, {3, 4, 5, 6, 8, 9, 10, 11, 12}},
      {2200.0f, {3, 4, 5, 6, 8, 9, 11, 12}},
  };
  // No listed time shows entries 0 to 2. With three groups those are the repeated firsts, which
  // come again from entry 3 on, so the repeats do not draw an object twice.
  for (const auto& c : cases) {
    std::vector<uint32_t> shown;
    for (uint32_t entry = 0; entry < 16; ++entry) {
      if (MovingObjectVisible(entry, c.t)) shown.push_back(entry);
    }
    EXPECT_EQ(shown, c.shown) << c.t;
  }
}

TEST(SceneMovingObjects, DrawnAtTheirPoseWithTextureCoordinates) {
  PreparedScene prepared(MovingSpec(false));
  ASSERT_TRUE(prepared.effect.scene);
  SceneRenderer renderer(640, 480);
  prepared.UpdateCamera();
  MovingObjectList& moving = prepared.effect.moving;
  DrawMovingObjects(moving, 0.0f, prepared.effect.view, prepared.effect.scene->materials,
                    prepared.effect.materialCache);
  // Entries 3 to 8 exist; at time 0 the windows show 3, 4, 5 and 6.
  ASSERT_EQ(renderer.device.draws.size(), 4u);
  const D3DTLVERTEX* v = renderer.device.draws[0].Vertices();
  EXPECT_EQ(renderer.device.draws[0].vertexFormat, D3DFVF_TLVERTEX);
  EXPECT_EQ(v[0].tu, 1.0f);  // entry 3 is object 1 of group 0
  EXPECT_NEAR(v[0].sx, 320.0f, 1e-3f);
  EXPECT_EQ(renderer.device.draws[0].stage0, renderer.Texture(0));

  renderer.device.draws.clear();
  DrawMovingObjects(moving, 0.5f, prepared.effect.view, prepared.effect.scene->materials,
                    prepared.effect.materialCache);
  // Half way from x = 0 to x = 100 between keys 0 and 1.
  const ScreenPoint expected = prepared.effect.view.Project({50, 0, -50});
  // 50 lies outside the view, whose edge is at about 28.87, so this also shows that the object is
  // handed over even when off the screen.
  EXPECT_NEAR(renderer.device.draws[0].Vertices()[0].sx, expected.x, 1e-2f);
}

TEST(SceneSkin, AssignedAndBlendedInfluences) {
  SceneGroup group;
  group.nodes.resize(2);
  Keyframe moved;
  moved.position = {10, 20, 30};
  // Turns the offset (1, 0, 0) into (0, 1, 0), so bone a puts it at (10, 21, 30).
  moved.rotation = {0.70710677f, 0, 0, 0.70710677f};  // 90 degrees about z
  group.nodes[0].keys = {moved};
  Keyframe other;
  other.position = {-4, 0, 0};
  group.nodes[1].keys = {other};
  group.hasSkin = true;
  group.objects.resize(1);
  // The 9s must not leak into the result, so blended vertices have to start from zero.
  group.objects[0].positions = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
  group.skin.objectIndex = 0;
  SkinBone a;
  a.nodeIndex = 0;
  // Vertex 0 has an assign influence, which ignores its weight of 0. Vertex 1 blends both bones.
  // Vertex 2 has a total weight of 0.5 and is not normalised: its z is 0.5 * 30 = 15.
  a.influences = {{{1, 0, 0}, 0, 0.0f, 1}, {{1, 0, 0}, 1, 0.25f, 0}, {{0, 0, 0}, 2, 0.5f, 0}};
  SkinBone b;
  b.nodeIndex = 1;
  b.influences = {{{2, 0, 0}, 1, 0.75f, 0}};
  group.skin.bones = {a, b};
  PoseSkin(group, 0.0f);
  const std::vector<Vector3>& p = group.objects[0].positions;
  // The lone assign influence: exactly the bone's transformed offset.
  EXPECT_NEAR(p[0].x, 10.0f, 1e-5f);
  EXPECT_NEAR(p[0].y, 21.0f, 1e-5f);
  EXPECT_NEAR(p[0].z, 30.0f, 1e-5f);
  EXPECT_NEAR(p[1].x, 0.25f * 10.0f + 0.75f * -2.0f, 1e-5f);
  EXPECT_NEAR(p[1].y, 0.25f * 21.0f, 1e-5f);
  EXPECT_NEAR(p[2].z, 15.0f, 1e-5f);
}

TEST(SceneTorch, FollowsFrom1150StopsAfter2040AndStaysOutAfterTheLoop) {
  PreparedScene prepared(MovingSpec(true));
  ASSERT_TRUE(prepared.effect.scene);
  ASSERT_NE(prepared.effect.scene->torchNode, nullptr);
  SceneRenderer renderer(320, 240);
  SceneEffect& effect = prepared.effect;
  effect.RenderSceneFrame(10.0f);
  EXPECT_EQ(effect.fire.emitterCount, 1);  // the fixed fire from the first frame
  while (effect.sceneTime <= 1150.0f) effect.RenderSceneFrame(10.0f);
  // The frame that crosses 1150 does not make the torch yet; the next one does. The crossing at
  // 2040 is handled with the same extra frame.
  EXPECT_FALSE(effect.fire.torchExists);
  effect.RenderSceneFrame(10.0f);
  ASSERT_TRUE(effect.fire.torchExists);
  EXPECT_EQ(effect.fire.torch->centre[0], effect.torchPosition.x);
  EXPECT_GT(effect.torchPosition.x, 0.0f);
  while (effect.sceneTime <= 2040.0f) effect.RenderSceneFrame(10.0f);
  effect.RenderSceneFrame(10.0f);
  EXPECT_EQ(effect.fire.torch->stopped, 1);
  // Round the loop and past 1150 again: it follows, but shows no flame.
  while (effect.sceneTime > 1.0f) effect.RenderSceneFrame(10.0f);
  while (effect.sceneTime <= 1200.0f) effect.RenderSceneFrame(10.0f);
  EXPECT_NEAR(effect.fire.torch->centre[0], effect.torchPosition.x, 1e-4f);
  int alive = 0;
  for (const FireParticle& p : effect.fire.torch->particles) alive += p.alive;
  EXPECT_EQ(alive, 0);
  // Still 2: the second pass reuses the stopped emitter, whose particles have burnt out and are
  // not replaced.
  EXPECT_EQ(effect.fire.emitterCount, 2);
}

TEST(SceneTorch, NoTorchNodeMeansNoTorchFire) {
  PreparedScene prepared(MovingSpec(false));
  ASSERT_TRUE(prepared.effect.scene);
  SceneRenderer renderer(320, 240);
  while (prepared.effect.sceneTime <= 1300.0f) prepared.effect.RenderSceneFrame(25.0f);
  EXPECT_FALSE(prepared.effect.fire.torchExists);
  EXPECT_EQ(prepared.effect.fire.emitterCount, 1);
}

}  // namespace
