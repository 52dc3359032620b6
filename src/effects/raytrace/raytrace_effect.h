// Effect 7: the ray-traced scene. Three mirroring, textured spheres bob over a floor in front of a
// panorama that turns with the camera; the camera flies along a key-framed path. Each frame is
// traced at 160 x 120, written into a texture and shown on one quad between black bars.
#pragma once

#include <cstdint>
#include <string>

#include "effects/raytrace/ray_tracer.h"
#include "math/vector3.h"
#include "render/renderer.h"
#include "sequencing/effect.h"
#include "sequencing/motion.h"

class DataArchive;

// One record of the camera path: yaw in degrees, then the camera position.
struct CameraKey {
  float yaw = 0.0f;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};
static_assert(sizeof(CameraKey) == 16, "one camera record is four floats");

// A value swinging between low and high at a fixed speed per tick.
struct BobValue {
  float value = 0.0f;
  float speed = 0.0f;
  bool rising = true;
  float low = 0.0f;
  float high = 0.0f;

  void Step();
};

class RayTraceEffect : public Effect {
 public:
  static constexpr int kMaxKeys = 256;
  static constexpr int kBlendCommand = 201;
  // White at a little over a third opacity: each ghosted frame keeps most of the echo below it.
  static constexpr uint32_t kGhostColour = 0x60FFFFFFu;

  // Reads the panorama from the archive (the demo's own when none is given).
  explicit RayTraceEffect(DataArchive* archive = nullptr);

  void Init() override;
  void Render() override;
  void Tick() override;
  int OnCommand(int command) override;
  // The quad covers the picture area and the bars stay black: nothing is cleared.
  void PreRender() override {}
  void Activate() override;

  // Readers of the two raw archive entries. A missing entry leaves the panorama as it is and the
  // path empty. A key value that is not finite or lies beyond kMaxKeyValue empties the path and
  // comes back as the message naming the key, the field and its offset (empty when all is well).
  void LoadPanorama(DataArchive* from);
  std::string LoadCameraKeys(DataArchive* from);
  static constexpr float kMaxKeyValue = 1e5f;
  // The objects' sizes, colours and pictures, and the tracer's background.
  void SetUpScene();
  // Moves the spheres and the light to this frame's bob values.
  void PlaceScene() { PlaceScene(bob[0].value, bob[1].value, bob[2].value); }
  void PlaceScene(float bobA, float bobB, float bobC);
  // Writes the samples into the texture as 16-bit texels (5-6-5 as the device gives it, any other
  // 16-bit RGB layout by its masks); false when the texture cannot take them (no surface, a lock
  // refused, not 16-bit RGB, or smaller than the sample grid), and then nothing is written.
  bool UploadSamples();
  void DrawQuad();

  RayTracer tracer;
  TracePicture panorama;
  int32_t screenW = 640;
  int32_t screenH = 480;
  uint32_t texture = kNoTexture;
  float keySpeed = 0.15f;
  int32_t keySegment = 0;
  float keyT = 0.0f;
  int32_t keyCount = 0;
  CameraKey keys[kMaxKeys] = {};
  float keyYaw = 0.0f;
  Vector3 keyCamera;
  BobValue bob[3];
  int blend = 0;

 private:
  DataArchive* archive;
  bool uploadRefusalReported = false;
  // What moves from step to step: the camera and the spheres' bobbing. A frame between two steps
  // traces the scene part of the way from the step before.
  struct Pose {
    Vector3 camera;
    float yaw = 0.0f;
    float bob[3] = {};
  };
  Pose PoseNow() const;
  StepHistory<Pose> poseBefore;
};
