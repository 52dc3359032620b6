#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/raster/raster.h"
#include "raytrace/tracer_fixture.h"

namespace {

TEST(TraceByte, RoundsToEvenAndWraps) {
  const struct {
    float in;
    int out;
  } cases[] = {{0.5f, 0},   {1.5f, 2},   {2.5f, 2},    {254.5f, 254},  {255.4f, 255}, {255.5f, 0},
               {256.0f, 0}, {264.0f, 8}, {300.0f, 44}, {-128.0f, 128}, {-192.0f, 64}, {-0.4f, 0}};
  for (const auto& c : cases) EXPECT_EQ(TraceByte(c.in), c.out) << c.in;
}

TEST(TraceNoise, RunsFrom0To15) {
  SeedDemoRandom(1);
  int lowest = 99;
  int highest = -1;
  for (int k = 0; k < 20000; ++k) {
    const int n = TraceNoise();
    lowest = std::min(lowest, n);
    highest = std::max(highest, n);
  }
  EXPECT_EQ(lowest, 0);
  // 15 only for a draw of exactly 32767.
  EXPECT_GE(highest, 14);
  EXPECT_LE(highest, 15);
}

TEST(TraceSetUp, ColoursAndRadiusAsStored) {
  TraceSphere sphere;
  sphere.SetColor(0.1f, 0.6f, 0.5f);
  sphere.SetRadius(8.0f);
  EXPECT_EQ(sphere.color[0], 25);
  EXPECT_EQ(sphere.color[1], 153);
  EXPECT_EQ(sphere.color[2], 127);
  EXPECT_EQ(sphere.radiusSq, 64.0f);
  EXPECT_EQ(sphere.invRadius, 0.125f);
  TracePlane plane;
  plane.SetNormal(0.0f, 3.0f, 4.0f);
  EXPECT_NEAR(plane.normal.y, 0.6f, 1e-4f);
  EXPECT_NEAR(plane.normal.z, 0.8f, 1e-4f);
  TraceLight light;
  light.SetColor(1.0f, 0.5f, 0.0f);
  EXPECT_EQ(light.color[1], 127);
  EXPECT_NEAR(light.colorScale[1], 127.0f / 255.0f, 1e-6f);
  EXPECT_EQ(light.colorScale[2], 0.0f);
}

TEST_F(TracerTest, PrimaryRaysAreUnitAndLookDownTheGrid) {
  const Vector3& centre = tracer.rays[Index(80, 60)].direction;
  EXPECT_EQ(centre.x, 0.0f);
  EXPECT_EQ(centre.y, 0.0f);
  EXPECT_EQ(centre.z, 1.0f);
  const Vector3& corner = tracer.rays[Index(0, 0)].direction;
  EXPECT_NEAR(corner.Length(), 1.0f, 1e-6f);
  EXPECT_LT(corner.x, 0.0f);  // left
  EXPECT_GT(corner.y, 0.0f);  // row 0 at the top
  // dx = -80 / 300 / 1, dy = 60 / 300 / 1 * 0.85.
  EXPECT_NEAR(corner.x / corner.z, -0.26666668f, 1e-5f);
  EXPECT_NEAR(corner.y / corner.z, 0.17f, 1e-5f);
}

// Sky rows show picture row 4y at column x + yaw / 2 (wrapping), plus noise, saturated; the
// horizon row meets no floor and shows row 240.
TEST_F(TracerTest, BackgroundRowsHorizonAndSaturation) {
  for (int v = 0; v < 256; ++v) {
    for (int u = 0; u < 256; ++u) {
      picture.At(u, v) = {250, static_cast<uint8_t>(v), static_cast<uint8_t>(u), 0};
    }
  }
  tracer.yawDegrees = -41.0f;  // offset trunc(-20.5) = -20
  const std::vector<int> noise = TraceWithNoise();
  bool saturated = false;
  for (int y = 0; y <= 60; ++y) {
    for (int x = 0; x < RayTracer::kWidth; ++x) {
      const size_t i = Index(x, y);
      const uint8_t* c = tracer.samples[i].color;
      ASSERT_EQ(c[0], std::min(250 + noise[3 * i], 255)) << x << "," << y;
      ASSERT_EQ(c[1], std::min(4 * y + noise[3 * i + 1], 255)) << x << "," << y;
      ASSERT_EQ(c[2], std::min(((x - 20) & 255) + noise[3 * i + 2], 255)) << x << "," << y;
      saturated |= noise[3 * i] > 5;
    }
  }
  EXPECT_TRUE(saturated);
  EXPECT_EQ(tracer.samples[Index(5, 60)].color[1],
            std::min(240 + noise[3 * Index(5, 60) + 1], 255));
  // Below the horizon the floor takes over.
  const size_t below = Index(80, 61);
  EXPECT_NE(tracer.samples[below].color[0], std::min(250 + noise[3 * below], 255));
}

// An eye below the floor sees the floor's back: the rays below row 63 that meet nothing read the
// picture's last row instead of rows beyond it.
TEST_F(TracerTest, EyeBelowTheFloorReadsTheLastRow) {
  for (int v = 0; v < 256; ++v) {
    for (int u = 0; u < 256; ++u) picture.At(u, v) = {static_cast<uint8_t>(v), 0, 0, 0};
  }
  tracer.camera = {0.0f, -30.0f, 0.0f};
  const std::vector<int> noise = TraceWithNoise();
  for (int y : {63, 64, 90, 119}) {
    const size_t i = Index(40, y);
    EXPECT_EQ(tracer.samples[i].color[0], std::min(std::min(4 * y, 255) + noise[3 * i], 255)) << y;
  }
}

// One floor sample, row 100 of the centre column, with the light behind and above it so that the
// mirror direction turns away from it (no highlight). Lit: own = floor + (texel * 1.2) / 2;
// shadowed by a sphere on the way to the light: own = floor / 2 + (texel * 1.2) / 2; a texel
// above 212 wraps its term. Then own * fade, fade = 1 / (0.007 t), plus noise.
TEST_F(TracerTest, HandWorkedFloorSamples) {
  const struct {
    const char* name;
    bool shadowed;
    TracePicture::Texel texel;
    int own[3];
  } cases[] = {
      {"lit", false, {100, 50, 25, 0}, {60, 30, 117}},
      {"shadowed", true, {100, 50, 25, 0}, {60, 30, 66}},
      {"wrapped texel", false, {220, 0, 0, 0}, {4, 0, 102}},
  };
  const size_t i = Index(80, 100);
  const Vector3 d = tracer.rays[i].direction;
  const float t = 20.0f / -d.y;
  const Vector3 p = d * t;
  const Vector3 toLight(0.0f, 30.0f, -30.0f);
  for (const auto& c : cases) {
    SetUp();
    Fill(c.texel);
    traceScene.light.SetPosition(p.x + toLight.x, p.y + toLight.y, p.z + toLight.z);
    if (c.shadowed) {
      // Radius 5, halfway to the light: off the primary ray, across the shadow ray.
      traceScene.sphereA.SetRadius(5.0f);
      const Vector3 centre = p + toLight.Normalized() * 20.0f;
      traceScene.sphereA.SetPosition(centre.x, centre.y, centre.z);
    }
    const std::vector<int> noise = TraceWithNoise();
    const float fade = 1.0f / (t * 0.007f);
    for (int ch = 0; ch < 3; ++ch) {
      const int expected = std::min(static_cast<int>(c.own[ch] * fade) + noise[3 * i + ch], 255);
      EXPECT_NEAR(tracer.samples[i].color[ch], expected, 1) << c.name << " channel " << ch;
    }
  }
}

// The centre ray meets sphere A face on at distance 40; with the light straight above the hit
// point there is neither highlight nor dark side, so the sample is the sphere's colour plus its
// mirror's texel (0, 0), the reflected ray going back past the eye into nothing.
TEST_F(TracerTest, HandWorkedSphereSample) {
  traceScene.sphereA.SetRadius(10.0f);
  traceScene.sphereA.SetColor(0.1f, 0.1f, 0.1f);
  traceScene.sphereA.SetPosition(0.0f, 0.0f, 50.0f);
  traceScene.light.SetPosition(0.0f, 40.0f, 40.0f);
  picture.At(0, 0) = {40, 80, 120, 0};
  const std::vector<int> noise = TraceWithNoise();
  const size_t i = Index(80, 60);
  EXPECT_NEAR(tracer.samples[i].nearest, 40.0f, 1e-3f);
  const int expected[3] = {25 + 40, 25 + 80, 25 + 120};
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_NEAR(tracer.samples[i].color[ch], expected[ch] + noise[3 * i + ch], 1) << ch;
  }
}

// N.x * 256 runs from -256 to 256 and wraps, so the picture goes round a sphere twice: normals
// with x = -0.75 and x = 0.25 read the same texel column 64.
TEST_F(TracerTest, SphereTextureRepeatsTwiceAcross) {
  for (int v = 0; v < 256; ++v) {
    for (int u = 0; u < 256; ++u) picture.At(u, v) = {static_cast<uint8_t>(u), 0, 9, 0};
  }
  TraceSphere& sphere = traceScene.sphereA;
  sphere.SetRadius(10.0f);
  sphere.SetColor(0.0f, 0.0f, 0.0f);
  sphere.SetPosition(0.0f, 0.0f, 50.0f);
  traceScene.light.SetPosition(0.0f, 1.0e6f, 50.0f);  // straight above: no highlight, no dark side
  const struct {
    float nx;
    int column;
  } cases[] = {{-0.75f, 64}, {0.25f, 64}, {0.0f, 0}, {-0.5f, 128}, {0.5f, 128}};
  for (const auto& c : cases) {
    const Vector3 n(c.nx, 0.0f, -std::sqrt(1.0f - c.nx * c.nx));
    const Vector3 origin = sphere.position + n * 15.0f;
    TraceSample sample;
    const uint8_t noise[3] = {3, 7, 11};
    tracer.ShadeSphere(sample, sphere, origin, -n, 5.0f, noise);
    EXPECT_NEAR(sample.color[0], c.column + noise[0], 1) << c.nx;
    EXPECT_NEAR(sample.color[2], 9 + noise[2], 1) << c.nx;
  }
}

// A sphere seen in another sphere's mirror: the mirror colour of the first sphere is replaced by
// what its reflected ray meets.
TEST_F(TracerTest, MirrorShowsTheSphereItMeets) {
  traceScene.sphereA.SetRadius(10.0f);
  traceScene.sphereA.SetPosition(0.0f, 0.0f, 50.0f);
  traceScene.sphereA.SetColor(0.0f, 0.0f, 0.0f);
  traceScene.light.SetPosition(0.0f, 1.0e6f, 40.0f);
  Fill({0, 0, 0, 0});
  const std::vector<int> before = TraceWithNoise();
  const int alone = tracer.samples[Index(80, 60)].color[0] - before[3 * Index(80, 60)];
  // A bright red sphere behind the eye, on the path of the centre's reflected ray.
  traceScene.sphereB.SetRadius(5.0f);
  traceScene.sphereB.SetColor(1.0f, 0.0f, 0.0f);
  traceScene.sphereB.SetPosition(0.0f, 0.0f, -30.0f);
  const std::vector<int> after = TraceWithNoise();
  const int mirrored = tracer.samples[Index(80, 60)].color[0] - after[3 * Index(80, 60)];
  EXPECT_EQ(alone, 0);
  EXPECT_GT(mirrored, 100);
}

// The rows are traced on the device's workers: with spheres mirroring each other and the floor,
// any thread count gives the same samples and leaves the generator where one thread leaves it.
TEST_F(TracerTest, AnyThreadCountTracesTheSameFrame) {
  for (int v = 0; v < 256; ++v) {
    for (int u = 0; u < 256; ++u) {
      picture.At(u, v) = {static_cast<uint8_t>(u ^ v), static_cast<uint8_t>(3 * u),
                          static_cast<uint8_t>(v), 0};
    }
  }
  traceScene.sphereA.SetPosition(0.0f, -5.0f, 100.0f);
  traceScene.sphereA.SetRadius(12.0f);
  traceScene.sphereB.SetPosition(-25.0f, 10.0f, 140.0f);
  traceScene.sphereC.SetPosition(25.0f, 7.0f, 75.0f);
  traceScene.sphereC.SetRadius(10.0f);
  traceScene.light.SetPosition(30.0f, 42.0f, 75.0f);
  tracer.camera.Set(3.0f, 2.0f, -60.0f);
  tracer.yawDegrees = 12.0f;

  struct Frame {
    std::vector<uint8_t> bytes;
    int nextDraw;
  };
  auto trace = [&](int threads) {
    raster::SetThreadCount(threads);
    SeedDemoRandom(kSeed);
    tracer.TraceFrame();
    Frame frame{{}, DemoRandom()};
    for (const TraceSample& s : tracer.samples) {
      frame.bytes.insert(frame.bytes.end(), s.color, s.color + 3);
      const auto* nearest = reinterpret_cast<const uint8_t*>(&s.nearest);
      frame.bytes.insert(frame.bytes.end(), nearest, nearest + sizeof s.nearest);
    }
    return frame;
  };
  const Frame one = trace(1);
  // Spheres hit (their distance is stored) and floor or background around them.
  const size_t sphereSamples =
      static_cast<size_t>(std::count_if(tracer.samples.begin(), tracer.samples.end(),
                                        [](const TraceSample& s) { return s.nearest > 0.0f; }));
  EXPECT_GT(sphereSamples, 1000u);
  EXPECT_LT(sphereSamples, tracer.samples.size() / 2);
  for (int threads : {2, 3, 8}) {
    const Frame many = trace(threads);
    EXPECT_TRUE(many.bytes == one.bytes) << threads << " threads";
    EXPECT_EQ(many.nextDraw, one.nextDraw) << threads << " threads";
  }
  raster::SetThreadCount(1);
}

}  // namespace
