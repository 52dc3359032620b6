// Table-driven roots against the library's exact ones, and the keyframe sampler, over arrays
// shaped like the effects' inner loops (squared lengths of a few thousand springs and normals).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "math/fast_sqrt.h"
#include "math/keyframe.h"

namespace {

constexpr int kValues = 4096;

const std::vector<float>& SquaredLengths() {
  static const std::vector<float> values = [] {
    InitMathTables();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
    std::vector<float> v(kValues);
    for (float& x : v) {
      const float a = coordinate(random), b = coordinate(random), c = coordinate(random);
      x = a * a + b * b + c * c;
    }
    return v;
  }();
  return values;
}

template <typename Root>
void RunRoots(benchmark::State& state, Root root) {
  const std::vector<float>& in = SquaredLengths();
  std::vector<float> out(in.size());
  for (auto _ : state) {
    for (size_t i = 0; i < in.size(); ++i) {
      out[i] = root(in[i]);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

void BM_FastSqrt(benchmark::State& state) {
  RunRoots(state, [](float x) { return FastSqrt(x); });
}
void BM_StdSqrt(benchmark::State& state) {
  RunRoots(state, [](float x) { return std::sqrt(x); });
}
void BM_FastInvSqrt(benchmark::State& state) {
  RunRoots(state, [](float x) { return FastInvSqrt(x); });
}
void BM_StdInvSqrt(benchmark::State& state) {
  RunRoots(state, [](float x) { return 1.0f / std::sqrt(x); });
}

BENCHMARK(BM_FastSqrt);
BENCHMARK(BM_StdSqrt);
BENCHMARK(BM_FastInvSqrt);
BENCHMARK(BM_StdInvSqrt);

// One track of a scene node sampled at many fractional positions, as a frame of the scene does
// for its camera and moving objects.
void BM_SampleKeyframes(benchmark::State& state) {
  constexpr int kKeys = 256;
  std::vector<Keyframe> keys(kKeys);
  for (int i = 0; i < kKeys; ++i) {
    const float h = 0.01f * static_cast<float>(i);
    keys[i].rotation = {std::cos(h), 0.6f * std::sin(h), 0.0f, 0.8f * std::sin(h)};
    keys[i].position = {static_cast<float>(i), 0.5f * static_cast<float>(i), 1.0f};
  }
  float t = 0.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SampleKeyframes(keys.data(), t));
    t += 0.37f;
    if (t >= kKeys - 1) {
      t -= kKeys - 1;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SampleKeyframes);

}  // namespace
