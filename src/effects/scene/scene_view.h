// The camera of one scene frame: its matrices, the six planes of the view volume, the screen
// mapping and the frame stamp that keeps each vertex projected and each polygon drawn once.
#pragma once

#include <cstdint>

#include "effects/scene/scene_types.h"
#include "math/matrix34.h"
#include "math/matrix44.h"
#include "math/vector3.h"

struct ViewportRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// A plane a·x + b·y + c·z + d = 0, the inside where the sum is zero or more.
struct ViewPlane {
  float a = 0.0f;
  float b = 0.0f;
  float c = 0.0f;
  float d = 0.0f;
  float Distance(const Vector3& q) const { return a * q.x + b * q.y + c * q.z + d; }
};

enum class BoxSide { kInside, kOutside, kCrossing };

// A world point as the screen sees it.
struct ScreenPoint {
  Vector4 clip;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float rhw = 0.0f;
};

// No frame ever uses this stamp, so records made with it are projected and drawn on first sight.
constexpr int32_t kNoFrameStamp = -1;

struct SceneView {
  float fieldOfView = 60.0f;
  float nearDistance = 1.0f;
  float farDistance = 10000.0f;
  int32_t width = 0;
  int32_t height = 0;
  Matrix34 cameraTransform;  // the camera node's pose
  Matrix34 view;             // world to camera
  Matrix44 projection;
  Matrix44 viewProj;
  Matrix34 cameraToWorld;
  Vector3 cameraPosition;
  ViewPlane planes[6];
  float cx = 0.0f;
  float cy = 0.0f;
  float sx = 0.0f;
  float sy = 0.0f;
  int32_t frameStamp = 0;

  ScreenPoint ProjectClip(const Vector4& clip) const {
    ScreenPoint s;
    s.clip = clip;
    const float r = 1.0f / clip.w;
    s.x = cx - clip.x * r * sx;
    s.y = clip.y * r * sy + cy;
    s.z = clip.z * r;
    s.rhw = r;
    return s;
  }
  ScreenPoint Project(const Vector3& p) const {
    return ProjectClip(Matrix44::TransformPoint(viewProj, p));
  }
};

// The perspective matrix of a horizontal field of view (degrees) over a width x height window.
Matrix44 PerspectiveMatrix(float fieldOfView, float nearDistance, float farDistance, float width,
                           float height);

// Recomputes the camera for time t: with the scene's camera, its node's pose; without, the fixed
// camera at (0, 0, 200) looking along -z. Counts the frame.
void UpdateSceneCamera(SceneView& view, const Scene& scene, const ViewportRect& viewport, float t);

// All eight corners inside the plane, none, or some.
BoxSide ClassifyBox(const ViewPlane& plane, const Vector3 corners[8]);
