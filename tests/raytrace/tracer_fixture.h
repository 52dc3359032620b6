// A tracer over a scene whose spheres stand far behind the camera unless a test moves them, and
// the generator's draws that a frame will take, replayed ahead of it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "effects/raytrace/ray_tracer.h"
#include "sequencing/random_table.h"

class TracerTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kSeed = 12345;

  void SetUp() override {
    traceScene = TraceScene{};
    TraceSphere* spheres[3] = {&traceScene.sphereA, &traceScene.sphereB, &traceScene.sphereC};
    for (int k = 0; k < 3; ++k) {
      spheres[k]->SetRadius(7.0f);
      spheres[k]->SetPosition(-300.0f + 300.0f * static_cast<float>(k), -3000.0f, -5000.0f);
      spheres[k]->SetTextureA(&picture);
    }
    traceScene.floor.SetNormal(0.0f, 1.0f, 0.0f);
    traceScene.floor.SetDistance(20.0f);
    traceScene.floor.SetColor(0.0f, 0.0f, 0.4f);
    traceScene.floor.SetTextureB(&picture);
    traceScene.light.SetColor(1.0f, 1.0f, 1.0f);
    traceScene.light.SetPosition(0.0f, 1000.0f, 0.0f);
    tracer.SetUpGrid(RayTracer::kWidth, RayTracer::kHeight);
    tracer.background = &picture;
  }

  // The noise values the next `count` draws give; the generator is left where it started.
  static std::vector<int> NextNoise(size_t count) {
    SeedDemoRandom(kSeed);
    std::vector<int> noise;
    noise.reserve(count);
    for (size_t i = 0; i < count; ++i) noise.push_back(TraceNoise());
    SeedDemoRandom(kSeed);
    return noise;
  }

  // Traces one frame; every primary sample takes three draws, r, g and b, in row-major order.
  std::vector<int> TraceWithNoise() {
    std::vector<int> noise = NextNoise(tracer.samples.size() * 3);
    tracer.TraceFrame();
    return noise;
  }

  static size_t Index(int x, int y) { return static_cast<size_t>(y) * RayTracer::kWidth + x; }

  void Fill(TracePicture::Texel texel) {
    for (TracePicture::Texel& t : picture.texels) t = texel;
  }

  TracePicture picture;
  RayTracer tracer;
};
