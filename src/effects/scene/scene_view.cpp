/*
 * Derives from the scene's camera what a frame needs for culling and projection: the matrices, six
 * world-space planes, the viewport scale and a new frame stamp. UpdateSceneCamera builds them in
 * order, as the planes and the camera position come from the inverse of the finished view matrix.
 * ClassifyBox then sorts boxes against one of those planes at a time.
 */
#include "effects/scene/scene_view.h"

#include <cmath>

#include "effects/scene/scene_loader.h"

namespace {

constexpr float kPi = 3.141592f;

// The plane in camera space carried into the world; its normal is kept unit length.
ViewPlane ToWorld(const Matrix34& cameraToWorld, Vector3 normal, float d) {
  const float length = normal.Length();
  normal = normal / length;
  d /= length;
  const Vector3 n = Matrix34::TransformVector(cameraToWorld, normal);
  const Vector3 origin{cameraToWorld.m[3], cameraToWorld.m[7], cameraToWorld.m[11]};
  // Moves the plane to the camera's position. For the default camera at z 200 with near 0.1, d
  // becomes -0.1 + 200 = 199.9, so z 199.9 lies on the near plane.
  return {n.x, n.y, n.z, d - Vector3::Dot(n, origin)};
}

}  // namespace

Matrix44 PerspectiveMatrix(float fieldOfView, float nearDistance, float farDistance, float width,
                           float height) {
  const float n = nearDistance;
  const float f = farDistance;
  // The field of view is horizontal and the height follows the viewport: 60 degrees at 640 by 480
  // gives right 0.577n and top 0.433n.
  const float right = n * std::tan(fieldOfView * 0.5f * kPi / 180.0f);
  const float left = -right;
  const float top = right * height / width;
  const float bottom = -top;
  Matrix44 p;
  p.m[0] = 2.0f * n / (right - left);
  p.m[2] = (right + left) / (right - left);
  p.m[5] = 2.0f * n / (top - bottom);
  p.m[6] = (top + bottom) / (top - bottom);
  // After the divide by -z, the near distance lands on -1 and the far distance on 1.
  p.m[10] = -(f + n) / (f - n);
  p.m[11] = -2.0f * f * n / (f - n);
  p.m[14] = -1.0f;
  p.m[15] = 0.0f;
  return p;
}

void UpdateSceneCamera(SceneView& view, const Scene& scene, const ViewportRect& viewport, float t) {
  view.width = viewport.right - viewport.left;
  view.height = viewport.bottom - viewport.top;
  if (const SceneNode* node = scene.CameraNode()) {
    view.fieldOfView = scene.camera.fieldOfView;
    view.nearDistance = scene.camera.nearDistance;
    view.farDistance = scene.camera.farDistance;
    view.cameraTransform = SampleNode(*node, t);
    // Turned half way round the z axis: x and y change sign.
    view.view = Matrix34::InverseRigid(view.cameraTransform);
    // These are the x and y rows with their translations. Negating both is a rotation, so
    // InverseRigid still applies below.
    for (int k = 0; k < 8; ++k) view.view.m[k] = -view.view.m[k];
  } else {
    view.fieldOfView = 60.0f;
    view.nearDistance = 0.1f;
    view.farDistance = 1000.0f;
    view.cameraTransform = Matrix34::Translation(0.0f, 0.0f, 200.0f);
    view.view = Matrix34::Translation(0.0f, 0.0f, -200.0f);
  }
  const float w = static_cast<float>(view.width);
  const float h = static_cast<float>(view.height);
  view.projection = PerspectiveMatrix(view.fieldOfView, view.nearDistance, view.farDistance, w, h);
  view.viewProj = Matrix44::MultiplyAffine(view.projection, view.view);
  view.cameraToWorld = Matrix34::InverseRigid(view.view);
  view.cameraPosition = Matrix34::TransformPoint(view.cameraToWorld, {});

  // The camera looks along -z; the far plane of the volume is a quarter of the projection's.
  const float halfWidth = std::tan(view.fieldOfView * 0.5f * kPi / 180.0f);
  const float halfHeight = halfWidth * h / w;
  const Matrix34& c2w = view.cameraToWorld;
  view.planes[0] = ToWorld(c2w, {0.0f, 0.0f, -1.0f}, -view.nearDistance);
  view.planes[1] = ToWorld(c2w, {0.0f, 0.0f, 1.0f}, view.farDistance * 0.25f);
  // At 60 degrees halfWidth is 0.577, so at z -10 this plane admits x from -5.77 upwards.
  view.planes[2] = ToWorld(c2w, {1.0f, 0.0f, -halfWidth}, 0.0f);
  view.planes[3] = ToWorld(c2w, {-1.0f, 0.0f, -halfWidth}, 0.0f);
  view.planes[4] = ToWorld(c2w, {0.0f, 1.0f, -halfHeight}, 0.0f);
  view.planes[5] = ToWorld(c2w, {0.0f, -1.0f, -halfHeight}, 0.0f);

  view.cx = w / 2.0f;
  view.cy = h / 2.0f;
  view.sx = w / 2.0f;
  view.sy = h / 2.0f;
  // Makes last frame's stamps stale; otherwise DrawCommandList would skip the polygons it has
  // already handled.
  view.frameStamp += 1;
}

BoxSide ClassifyBox(const ViewPlane& plane, const Vector3 corners[8]) {
  int inside = 0;
  for (int k = 0; k < 8; ++k) {
    // A corner exactly on the plane counts as inside.
    if (plane.Distance(corners[k]) >= 0.0f) ++inside;
  }
  if (inside == 8) return BoxSide::kInside;
  if (inside == 0) return BoxSide::kOutside;
  return BoxSide::kCrossing;
}
