/*
 * Lists the scene's non-static objects once, with their faces in material buckets, then on each
 * draw poses, clips and projects them and submits one triangle list per bucket that has something
 * in front. List order matters, because MovingObjectVisible chooses the time window by index.
 * Entries point into the scene's groups, objects and faces, so those containers must not be
 * reallocated after registration. All buckets share one vertex buffer, sized while registering.
 */
#include "effects/scene/moving_objects.h"

#include <algorithm>

#include "effects/scene/front_clip.h"
#include "effects/scene/scene_loader.h"
#include "render/renderer.h"

namespace {

bool Moves(const SceneObject& object) { return object.kind != ObjectKind::kStatic; }

void Register(MovingObjectList& list, SceneObject& object, SceneGroup& group) {
  auto entry = std::make_unique<MovingObject>();
  entry->object = &object;
  entry->group = &group;
  std::vector<const SceneFace*> sorted;
  for (const SceneFace& face : object.faces) sorted.push_back(&face);
  // Brings equal slots together, which the branch without names relies on, and keeps the object's
  // own face order within a slot.
  std::stable_sort(sorted.begin(), sorted.end(), [](const SceneFace* a, const SceneFace* b) {
    return a->slotAsRead < b->slotAsRead;
  });
  if (!object.materialNames.empty()) {
    // The loader has checked every slot against the object's list.
    entry->buckets.resize(object.materialNames.size());
    for (const SceneFace* face : sorted) entry->buckets[face->slotAsRead].faces.push_back(face);
  } else {
    // Without a list the slots name global materials: one bucket for each, so the object is
    // drawn rather than left out.
    for (const SceneFace* face : sorted) {
      // A new bucket starts where the slot changes: slots 2, 2, 5 give two buckets.
      if (entry->buckets.empty() ||
          entry->buckets.back().faces.back()->slotAsRead != face->slotAsRead) {
        entry->buckets.emplace_back();
      }
      entry->buckets.back().faces.push_back(face);
    }
  }
  // Six vertices per face, as clipping can turn one triangle into two. Starting from the present
  // size keeps the buffer from shrinking when a smaller object follows.
  size_t largest = list.vertices.size() / 6;
  for (const FaceBucket& bucket : entry->buckets) largest = std::max(largest, bucket.faces.size());
  list.vertices.resize(largest * 6);
  list.entries.Append(entry.get());
  list.owned.push_back(std::move(entry));
}

D3DTLVERTEX Vertex(const ScreenPoint& s, float u, float v) {
  return {s.x, s.y, s.z, s.rhw, 0xFFFFFFFFu, 0xFFFFFFFFu, u, v};
}

}  // namespace

void RegisterMovingObjects(MovingObjectList& list, Scene& scene) {
  std::vector<SceneGroup*> groups;
  for (SceneGroup& group : scene.groups) {
    if (std::any_of(group.objects.begin(), group.objects.end(), Moves)) groups.push_back(&group);
  }
  // All the first objects come before the full listing: groups (a1, a2) and (b1) give a1, b1, a1,
  // a2, b1. Changing this order would shift every window.
  for (SceneGroup* group : groups) {
    auto first = std::find_if(group->objects.begin(), group->objects.end(), Moves);
    Register(list, *first, *group);
  }
  for (SceneGroup* group : groups) {
    for (SceneObject& object : group->objects) {
      if (Moves(object)) Register(list, object, *group);
    }
  }
}

// Entries 0 to 2 and those from 13 up never show. Windows include their ends, so 7 and 11 both
// show at 1080 and 2055, and 8 and 10 at 2100.
bool MovingObjectVisible(uint32_t entry, float t) {
  switch (entry) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 9:
    case 12:
      return true;
    case 7:
      return t >= 1080.0f && t <= 2055.0f;
    case 8:
      return t >= 2100.0f;
    case 10:
      return t <= 2100.0f;
    case 11:
      return t <= 1080.0f || t >= 2055.0f;
    default:
      return false;
  }
}

void PoseSkin(SceneGroup& group, float t) {
  if (!group.hasSkin) return;
  SceneObject& object = group.objects[group.skin.objectIndex];
  // Weighted influences add up from zero; without the reset each call would add to the last pose.
  std::fill(object.positions.begin(), object.positions.end(), Vector3{});
  for (const SkinBone& bone : group.skin.bones) {
    const Matrix34 pose = SampleNode(group.nodes[bone.nodeIndex], t);
    for (const SkinInfluence& influence : bone.influences) {
      const Vector3 p = Matrix34::TransformPoint(pose, influence.offset);
      Vector3& vertex = object.positions[influence.vertexIndex];
      // An assigning influence discards what earlier bones added to the vertex, so the order of
      // the bones matters.
      if (influence.assign != 0) {
        vertex = p;
      } else {
        vertex += p * influence.weight;
      }
    }
  }
}

void DrawMovingObjects(MovingObjectList& list, float t, const SceneView& view,
                       const std::vector<SceneMaterial>& materials, MaterialCache& cache) {
  IDirect3DDevice3* device = TheRenderer().Device();
  list.verticesProjected = 0;
  for (uint32_t i = 0; i < list.entries.Count(); ++i) {
    if (!MovingObjectVisible(i, t)) continue;
    MovingObject& entry = *list.entries[i];
    SceneObject& object = *entry.object;
    Matrix34 pose;
    if (object.kind == ObjectKind::kSkinned) {
      // Writes the posed vertices into object.positions, so no node pose is sampled for a skinned
      // object.
      PoseSkin(*entry.group, t);
    } else {
      pose = SampleNode(entry.group->nodes[object.nodeIndex], t);
    }
    for (const FaceBucket& bucket : entry.buckets) {
      if (bucket.faces.empty()) continue;
      // One face's material stands for the bucket, as its faces share a slot.
      SetMaterial(cache, materials, bucket.faces.front()->material);
      uint32_t count = 0;
      for (const SceneFace* face : bucket.faces) {
        ClipCorner in[3];
        bool allInFront = true;
        for (int c = 0; c < 3; ++c) {
          const Vector3 p = Matrix34::TransformPoint(pose, object.positions[face->index[c]]);
          in[c].clip = Matrix44::TransformPoint(view.viewProj, p);
          in[c].u = face->uv[2 * c];
          in[c].v = face->uv[2 * c + 1];
          allInFront = allInFront && InFront(in[c].clip);
          ++list.verticesProjected;
        }
        ClipCorner out[4];
        int n = 3;
        const ClipCorner* corners = in;
        if (!allInFront) {
          n = ClipToFront(in, out);
          corners = out;
        }
        // A face cut into four corners takes two triangles; the buffer holds two per face.
        for (int k = 1; k + 1 < n; ++k) {
          // A fan around corner 0: four corners give (0, 1, 2) and (0, 2, 3), and a face wholly
          // behind gives nothing.
          for (const ClipCorner* c : {&corners[0], &corners[k], &corners[k + 1]}) {
            list.vertices[count++] = Vertex(view.ProjectClip(c->clip), c->u, c->v);
          }
        }
      }
      if (count > 0) {
        device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, list.vertices.data(), count, 0);
      }
    }
  }
}
