/*
 * Bakes the static objects into shared vertex and polygon pools, then draws from them each frame
 * by walking a tree of bounding boxes. BuildOctree must run before DrawOctree, since it fills the
 * pools and sizes the batch that DrawCommandList writes into. Command lists hold positions in the
 * polygon pool, so that pool must not be reordered once they exist. A triangle may sit in the
 * lists of several nodes; its frame stamp lets it through once per frame, and vertex stamps let
 * neighbouring triangles share one projection. The view's frame stamp therefore has to change
 * between frames.
 */
#include "effects/scene/scene_octree.h"

#include <algorithm>
#include <limits>

#include "effects/scene/front_clip.h"
#include "effects/scene/scene_loader.h"
#include "render/renderer.h"

namespace {

// Positions arrive already projected; the first coordinate pair is for the texture, the second for
// the lightmap.
constexpr DWORD kStaticVertexFormat =
    D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;

void GrowBox(Vector3& minimum, Vector3& maximum, const Vector3& p) {
  minimum = {std::min(minimum.x, p.x), std::min(minimum.y, p.y), std::min(minimum.z, p.z)};
  maximum = {std::max(maximum.x, p.x), std::max(maximum.y, p.y), std::max(maximum.z, p.z)};
}

constexpr float kHuge = std::numeric_limits<float>::max();

// Rejected only when all three corners lie beyond one face of the box; touching counts.
bool TouchesBox(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& minimum,
                const Vector3& maximum) {
  // The test may keep a triangle that misses the box. With a box from 0 to 10 on each axis,
  // (-5,8,5), (2,15,5), (-5,15,5) passes the corner outside, yet no single face has all three
  // beyond it.
  if (a.x < minimum.x && b.x < minimum.x && c.x < minimum.x) return false;
  if (a.y < minimum.y && b.y < minimum.y && c.y < minimum.y) return false;
  if (a.z < minimum.z && b.z < minimum.z && c.z < minimum.z) return false;
  if (a.x > maximum.x && b.x > maximum.x && c.x > maximum.x) return false;
  if (a.y > maximum.y && b.y > maximum.y && c.y > maximum.y) return false;
  if (a.z > maximum.z && b.z > maximum.z && c.z > maximum.z) return false;
  return true;
}

void SetBox(OctreeNode& node, const Vector3& minimum, const Vector3& maximum) {
  node.minimum = minimum;
  node.maximum = maximum;
  for (int k = 0; k < 8; ++k) {
    // Bit 0 of k picks x, bit 1 y and bit 2 z: corner 5 is (maximum.x, minimum.y, maximum.z).
    // BuildNode numbers its children the same way.
    node.corners[k] = {(k & 1) != 0 ? maximum.x : minimum.x, (k & 2) != 0 ? maximum.y : minimum.y,
                       (k & 4) != 0 ? maximum.z : minimum.z};
  }
  node.centre = (minimum + maximum) * 0.5f;
  node.radius = (maximum - node.centre).Length();
}

D3DTLVERTEX2 BatchVertex(float x, float y, float z, float rhw, uint32_t colour, float u, float v,
                         float lu, float lv) {
  return {x, y, z, rhw, colour, 0xFFFFFFFFu, u, v, lu, lv};
}

// Resets the caller's count, so the next vertices overwrite the batch from its start.
void FlushBatch(SceneOctree& octree, uint32_t& count, bool clipping) {
  if (count == 0) return;
  const DWORD flags = clipping ? kDrawDoNotLight : (kDrawDoNotLight | kDrawDoNotClip);
  TheRenderer().Device()->DrawPrimitive(D3DPT_TRIANGLELIST, kStaticVertexFormat,
                                        octree.batch.data(), count, flags);
  count = 0;
}

}  // namespace

float TriangleArea(const Vector3& v0, const Vector3& v1, const Vector3& v2) {
  return 0.5f * Vector3::Cross(v2 - v0, v1 - v0).Length();
}

void BuildOctree(SceneOctree& octree, const Scene& scene) {
  octree.vertices.clear();
  octree.polygons.clear();
  octree.mainList.clear();
  octree.bigList.clear();

  // Bake: static objects at their pose of time 0.
  for (const SceneGroup& group : scene.groups) {
    for (const SceneObject& object : group.objects) {
      if (object.kind != ObjectKind::kStatic) continue;
      const Matrix34 pose = SampleNode(group.nodes[object.nodeIndex], 0.0f);
      // Face indices count from the object's own first vertex. With 100 vertices already in the
      // pool, index 5 becomes 105.
      const uint32_t base = static_cast<uint32_t>(octree.vertices.size());
      std::vector<Vector3> normals(object.positions.size());
      for (const SceneFace& face : object.faces) {
        // Each vertex sums the normals of the faces that use it; the sum is normalised after the
        // pose is applied.
        for (int32_t index : face.index) normals[index] += face.normal;
      }
      for (size_t k = 0; k < object.positions.size(); ++k) {
        WorldVertex vertex;
        vertex.position = Matrix34::TransformPoint(pose, object.positions[k]);
        vertex.normal = Matrix34::TransformVector(pose, normals[k]).Normalized();
        octree.vertices.push_back(vertex);
      }
      for (const SceneFace& face : object.faces) {
        WorldPolygon polygon;
        for (int c = 0; c < 3; ++c) {
          polygon.vertices[c] = base + static_cast<uint32_t>(face.index[c]);
          polygon.corners[c] = {face.uv[2 * c], face.uv[2 * c + 1], face.lightmapUv[2 * c],
                                face.lightmapUv[2 * c + 1]};
        }
        polygon.material = face.material;
        // Carried into world space because DrawCommandList compares it with the camera's world
        // position.
        polygon.normal = Matrix34::TransformVector(pose, face.normal);
        octree.polygons.push_back(polygon);
      }
    }
  }
  // Sorting puts each material in one unbroken range. It has to come before the lists are filled,
  // because they store positions in this order.
  std::stable_sort(
      octree.polygons.begin(), octree.polygons.end(),
      [](const WorldPolygon& a, const WorldPolygon& b) { return a.material < b.material; });

  // One marker per material, its small polygons in the tree, its big ones in their own list.
  Vector3 minimum{kHuge, kHuge, kHuge};
  Vector3 maximum{-kHuge, -kHuge, -kHuge};
  bool anySmall = false;
  for (size_t start = 0; start < octree.polygons.size();) {
    const int32_t material = octree.polygons[start].material;
    size_t end = start;
    CommandEntry small;
    CommandEntry big;
    for (; end < octree.polygons.size() && octree.polygons[end].material == material; ++end) {
      const WorldPolygon& polygon = octree.polygons[end];
      const Vector3& v0 = octree.vertices[polygon.vertices[0]].position;
      const Vector3& v1 = octree.vertices[polygon.vertices[1]].position;
      const Vector3& v2 = octree.vertices[polygon.vertices[2]].position;
      // A right triangle with legs of 100 and 70 has an area of exactly 3500 and counts as big.
      if (TriangleArea(v0, v1, v2) >= kBigPolygonArea) {
        big.polygons.push_back(static_cast<uint32_t>(end));
      } else {
        small.polygons.push_back(static_cast<uint32_t>(end));
        // Only small polygons shape the root box, as the big ones never enter the tree.
        for (const Vector3* v : {&v0, &v1, &v2}) GrowBox(minimum, maximum, *v);
        anySmall = true;
      }
    }
    // Pushed even when all polygons of the material are big; the marker then has no run after it
    // in the main list.
    octree.mainList.push_back({true, material, {}});
    if (!small.polygons.empty()) octree.mainList.push_back(std::move(small));
    if (!big.polygons.empty()) {
      octree.bigList.push_back({true, material, {}});
      octree.bigList.push_back(std::move(big));
    }
    start = end;
  }
  // Without small polygons the limits are still inverted at plus and minus kHuge, which must not
  // reach SetBox.
  if (!anySmall) minimum = maximum = Vector3{};
  octree.rootMinimum = minimum;
  octree.rootMaximum = maximum;
  octree.root = BuildNode(octree, minimum, maximum, octree.mainList, kOctreeDepth);
  octree.batch.assign(kMaxRunVertices, D3DTLVERTEX2{});
}

std::unique_ptr<OctreeNode> BuildNode(const SceneOctree& octree, const Vector3& minimum,
                                      const Vector3& maximum, const CommandList& parent,
                                      int depth) {
  // Ends the recursion. From depth 4 the levels hold 1, 8, 64 and 512 nodes, and those at depth 1
  // become the leaves.
  if (depth <= 0) return nullptr;
  auto node = std::make_unique<OctreeNode>();
  Vector3 keptMinimum{kHuge, kHuge, kHuge};
  Vector3 keptMaximum{-kHuge, -kHuge, -kHuge};
  bool kept = false;
  for (const CommandEntry& entry : parent) {
    if (entry.marker) {
      // Markers are copied to each node whether or not a run follows, so a run keeps its own
      // material ahead of it.
      node->list.push_back(entry);
      continue;
    }
    CommandEntry run;
    for (uint32_t index : entry.polygons) {
      const WorldPolygon& polygon = octree.polygons[index];
      const Vector3& a = octree.vertices[polygon.vertices[0]].position;
      const Vector3& b = octree.vertices[polygon.vertices[1]].position;
      const Vector3& c = octree.vertices[polygon.vertices[2]].position;
      // A triangle is not split or handed to one child alone: each sibling whose box it touches
      // lists it whole.
      if (!TouchesBox(a, b, c, minimum, maximum)) continue;
      run.polygons.push_back(index);
      // The box is fitted to whole triangles and can outgrow the one passed in: given x from 0 to
      // 10, a triangle from 8 to 14 moves the maximum to 14. VisitNode relies on this, since a box
      // inside the view then means its triangles are too.
      for (const Vector3* v : {&a, &b, &c}) GrowBox(keptMinimum, keptMaximum, *v);
      kept = true;
    }
    if (!run.polygons.empty()) node->list.push_back(std::move(run));
  }
  // A node that kept nothing draws nothing; it keeps the box it was given.
  if (kept) {
    SetBox(*node, keptMinimum, keptMaximum);
  } else {
    SetBox(*node, minimum, maximum);
  }

  const Vector3 centre = node->centre;
  bool anyChild = false;
  for (int k = 0; k < 8; ++k) {
    const Vector3 lo{(k & 1) != 0 ? centre.x : node->minimum.x,
                     (k & 2) != 0 ? centre.y : node->minimum.y,
                     (k & 4) != 0 ? centre.z : node->minimum.z};
    const Vector3 hi{(k & 1) != 0 ? node->maximum.x : centre.x,
                     (k & 2) != 0 ? node->maximum.y : centre.y,
                     (k & 4) != 0 ? node->maximum.z : centre.z};
    // Children filter this node's list, not the parent's, and divide the fitted box.
    node->children[k] = BuildNode(octree, lo, hi, node->list, depth - 1);
    anyChild = anyChild || node->children[k] != nullptr;
  }
  node->leaf = !anyChild;
  return node;
}

void DrawOctree(SceneOctree& octree, const OctreeDrawContext& context) {
  octree.polygonsDrawn = 0;
  octree.verticesProjected = 0;
  if (octree.root) VisitNode(octree, *octree.root, context);
  // Big polygons have no box to test against the planes, so they are drawn with clipping on.
  DrawCommandList(octree, octree.bigList, true, context);
}

void VisitNode(SceneOctree& octree, const OctreeNode& node, const OctreeDrawContext& context) {
  bool allInside = true;
  for (const ViewPlane& plane : context.view.planes) {
    const BoxSide side = ClassifyBox(plane, node.corners);
    // One plane with the whole box behind it is enough to drop the node and its subtree.
    if (side == BoxSide::kOutside) return;
    if (side == BoxSide::kCrossing) allInside = false;
  }
  if (allInside) {
    // The node's list already covers its descendants, so there is no need to go further down.
    DrawCommandList(octree, node.list, false, context);
  } else if (node.leaf) {
    DrawCommandList(octree, node.list, true, context);
  } else {
    for (const std::unique_ptr<OctreeNode>& child : node.children) {
      if (child) VisitNode(octree, *child, context);
    }
  }
}

void DrawCommandList(SceneOctree& octree, const CommandList& list, bool clipping,
                     const OctreeDrawContext& context) {
  const SceneView& view = context.view;
  const int32_t stamp = view.frameStamp;
  for (const CommandEntry& entry : list) {
    if (entry.marker) {
      SetMaterial(context.cache, context.materials, entry.material);
      continue;
    }
    uint32_t count = 0;
    for (uint32_t index : entry.polygons) {
      WorldPolygon& polygon = octree.polygons[index];
      if (polygon.stamp == stamp) continue;
      // Stamped before the facing test, so a polygon turned away is not tested again from another
      // node's list.
      polygon.stamp = stamp;
      const Vector3& first = octree.vertices[polygon.vertices[0]].position;
      // Negative means the camera is behind the polygon's plane; an edge-on polygon gives zero and
      // goes on.
      if (Vector3::Dot(polygon.normal, view.cameraPosition - first) < 0.0f) continue;

      bool allInFront = true;
      for (uint32_t v : polygon.vertices) {
        WorldVertex& vertex = octree.vertices[v];
        // The first polygon to use a vertex in a frame projects it; later ones reuse the stored
        // result.
        if (vertex.stamp != stamp) {
          const ScreenPoint s = view.Project(vertex.position);
          vertex.clip = s.clip;
          vertex.x = s.x;
          vertex.y = s.y;
          vertex.z = s.z;
          vertex.rhw = s.rhw;
          vertex.colour = 0xFFFFFFFFu;
          vertex.stamp = stamp;
          ++octree.verticesProjected;
        }
        allInFront = allInFront && InFront(vertex.clip);
      }
      // Six is the most one polygon can add: clipping leaves up to four corners, which make two
      // triangles.
      if (count + 6 > kMaxRunVertices) FlushBatch(octree, count, clipping);
      // Without clipping the node's box has passed all the planes, so its vertices are copied as
      // they are.
      if (allInFront || !clipping) {
        for (int c = 0; c < 3; ++c) {
          const WorldVertex& vertex = octree.vertices[polygon.vertices[c]];
          const PolygonCorner& corner = polygon.corners[c];
          octree.batch[count++] =
              BatchVertex(vertex.x, vertex.y, vertex.z, vertex.rhw, vertex.colour, corner.u,
                          corner.v, corner.lightmapU, corner.lightmapV);
        }
      } else {
        // Part of it lies behind the start of the depth range: draw only the part in front.
        ClipCorner in[3];
        for (int c = 0; c < 3; ++c) {
          const PolygonCorner& corner = polygon.corners[c];
          in[c] = {octree.vertices[polygon.vertices[c]].clip, corner.u, corner.v, corner.lightmapU,
                   corner.lightmapV};
        }
        ClipCorner out[4];
        const int n = ClipToFront(in, out);
        // Fans out from corner 0: four corners give (0,1,2) and (0,2,3), three give one triangle,
        // fewer give none.
        for (int k = 1; k + 1 < n; ++k) {
          for (const ClipCorner* c : {&out[0], &out[k], &out[k + 1]}) {
            // Corners made by the cut are not in the vertex pool, so they are projected here and
            // left out of verticesProjected.
            const ScreenPoint s = view.ProjectClip(c->clip);
            octree.batch[count++] = BatchVertex(s.x, s.y, s.z, s.rhw, 0xFFFFFFFFu, c->u, c->v,
                                                c->lightmapU, c->lightmapV);
          }
        }
        if (n < 3) continue;
      }
      ++octree.polygonsDrawn;
    }
    // The run must be drawn before the next marker changes the texture states.
    FlushBatch(octree, count, clipping);
  }
}
