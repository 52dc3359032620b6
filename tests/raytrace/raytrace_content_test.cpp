#include "content/raytrace_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "effects/effects_fixture.h"
#include "effects/raytrace/raytrace_effect.h"
#include "math/bspline.h"

namespace {

TEST(RayTraceContent, PanoramaWrapsAcrossAndSparesTheFloorFromWrapping) {
  const content::Image panorama = content::DrawRayPanorama();
  ASSERT_EQ(panorama.Width(), 256);
  ASSERT_EQ(panorama.Height(), 256);
  int brightest = 0;
  double seam = 0.0;
  double inside = 0.0;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const content::Rgba& p = panorama.At(x, y);
      brightest = std::max({brightest, int{p.r}, int{p.g}, int{p.b}});
    }
    const content::Rgba& last = panorama.At(255, y);
    const content::Rgba& first = panorama.At(0, y);
    const content::Rgba& mid = panorama.At(128, y);
    const content::Rgba& next = panorama.At(129, y);
    seam += std::abs(last.r - first.r) + std::abs(last.g - first.g) + std::abs(last.b - first.b);
    inside += std::abs(mid.r - next.r) + std::abs(mid.g - next.g) + std::abs(mid.b - next.b);
  }
  // The floor's texel term, texel * 1.2, wraps past 255 above 212.
  EXPECT_LE(brightest, 212);
  // Crossing from the last column to the first is no harder a step than any inside the picture.
  EXPECT_LE(seam, inside * 2.0 + 256.0);
  // The sky darkens upwards: the top rows are darker than the horizon band.
  const content::Rgba& top = panorama.At(40, 4);
  const content::Rgba& horizon = panorama.At(40, 240);
  EXPECT_LT(top.r + top.g + top.b, horizon.r + horizon.g + horizon.b);
}

TEST(RayTraceContent, PanoramaIsStoredAsTheTracerReadsIt) {
  const content::Image panorama = content::DrawRayPanorama();
  const std::vector<uint8_t> bytes = content::EncodeRayPanorama(panorama);
  ASSERT_EQ(bytes.size(), 18u + 256u * 256u * 3u);
  ArchiveFile file{{"fondo.tga", std::string(bytes.begin(), bytes.end())}};
  RayTraceEffect effect(&file.Archive());
  for (auto [x, y] :
       {std::pair{0, 0}, std::pair{17, 3}, std::pair{200, 240}, std::pair{255, 255}}) {
    const TracePicture::Texel& t = effect.panorama.At(x, y);
    EXPECT_EQ(t.r, panorama.At(x, y).r) << x << "," << y;
    EXPECT_EQ(t.g, panorama.At(x, y).g) << x << "," << y;
    EXPECT_EQ(t.b, panorama.At(x, y).b) << x << "," << y;
  }
}

// Along the whole path (every segment sampled finely) the eye stays above the floor and clear of
// every sphere wherever its bob may have taken it.
TEST(RayTraceContent, CameraPathFliesAroundAndBetweenTheSpheres) {
  const std::vector<content::RayCameraKey> keys = content::RayCameraPath();
  ASSERT_GE(keys.size(), 30u);
  ASSERT_LE(keys.size(), 256u);
  struct Sphere {
    float x, y, radius;
  };
  const Sphere spheres[] = {{0, -5, 12}, {-25, 10, 7}, {25, 7, 10}};
  constexpr float kMargin = 2.0f;
  float closest = 1e9f;
  for (size_t s = 0; s + 3 < keys.size(); ++s) {
    for (int step = 0; step <= 20; ++step) {
      const float t = static_cast<float>(step) / 20.0f;
      auto at = [&](auto field) {
        return CubicBSpline(field(keys[s]), field(keys[s + 1]), field(keys[s + 2]),
                            field(keys[s + 3]), t);
      };
      const float x = at([](const auto& k) { return k.x; });
      const float y = at([](const auto& k) { return k.y; });
      const float z = at([](const auto& k) { return k.z; });
      EXPECT_GT(y, -20.0f + kMargin) << "segment " << s;
      for (const Sphere& sphere : spheres) {
        // The centre moves along z between 50 and 150.
        const float dz = z < 50.0f ? 50.0f - z : (z > 150.0f ? z - 150.0f : 0.0f);
        const float distance =
            std::sqrt((x - sphere.x) * (x - sphere.x) + (y - sphere.y) * (y - sphere.y) + dz * dz);
        closest = std::min(closest, distance - sphere.radius);
        EXPECT_GT(distance, sphere.radius + kMargin) << "segment " << s << " t " << t;
      }
    }
    // Pans stay under 50 degrees a key (about 190 degrees a second), never a whip.
    EXPECT_LT(std::fabs(keys[s + 1].yaw - keys[s].yaw), 50.0f) << "key " << s;
  }
  // It swings in close enough for a sphere to fill much of the picture.
  EXPECT_LT(closest, 60.0f);
}

// Moved as the effect moves them (one key every seven ticks, the spheres bobbing each tick), the
// spheres never leave the picture: at every tick one of their centres lies near the middle of the
// traced view (about 15 degrees either side of the yaw), and mostly two or three are in it.
TEST(RayTraceContent, CameraPathKeepsTheSpheresInView) {
  const std::vector<content::RayCameraKey> keys = content::RayCameraPath();
  // Long enough for the whole scene: 23 s of ticks of 38 ms at seven a key.
  EXPECT_GE(static_cast<double>(keys.size() - 3) * 7 * 0.038, 23.0);
  BobValue bob[3] = {{100.0f, 1.2f, true, 50.0f, 150.0f},
                     {140.0f, 0.8f, true, 50.0f, 150.0f},
                     {75.0f, 0.7f, false, 50.0f, 150.0f}};
  const float sphereX[3] = {0.0f, -25.0f, 25.0f};
  int ticks = 0, twoInView = 0;
  for (size_t s = 0; s + 3 < keys.size(); ++s) {
    for (int tick = 0; tick < 7; ++tick) {
      const float t = static_cast<float>(tick) * 0.15f;
      auto at = [&](auto field) {
        return CubicBSpline(field(keys[s]), field(keys[s + 1]), field(keys[s + 2]),
                            field(keys[s + 3]), t);
      };
      const float x = at([](const auto& k) { return k.x; });
      const float z = at([](const auto& k) { return k.z; });
      const float yaw = at([](const auto& k) { return k.yaw; }) * 3.14159265f / 180.0f;
      int inView = 0;
      float nearestToCentre = 180.0f;
      for (int i = 0; i < 3; ++i) {
        const float dx = sphereX[i] - x;
        const float dz = bob[i].value - z;
        // The angle off the view direction (sin yaw, cos yaw), in degrees.
        const float off = std::atan2(dx * std::cos(yaw) - dz * std::sin(yaw),
                                     dz * std::cos(yaw) + dx * std::sin(yaw)) *
                          180.0f / 3.14159265f;
        inView += std::fabs(off) < 15.0f;
        nearestToCentre = std::min(nearestToCentre, std::fabs(off));
      }
      twoInView += inView >= 2;
      ++ticks;
      EXPECT_LT(nearestToCentre, 8.0f) << "segment " << s << " tick " << tick;
      for (BobValue& b : bob) b.Step();
    }
  }
  EXPECT_GT(twoInView, ticks * 3 / 4);
}

TEST(RayTraceContent, CameraPathRecordsAreFourFloats) {
  const std::vector<content::RayCameraKey> keys = {{1.5f, 2.0f, -3.0f, 4.25f}};
  const std::vector<uint8_t> bytes = content::EncodeRayCameraPath(keys);
  ASSERT_EQ(bytes.size(), 16u);
  float fields[4];
  std::memcpy(fields, bytes.data(), 16);
  EXPECT_EQ(fields[0], 1.5f);
  EXPECT_EQ(fields[2], -3.0f);
  EXPECT_EQ(fields[3], 4.25f);
}

}  // namespace
