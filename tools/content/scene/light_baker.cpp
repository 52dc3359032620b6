/*
 * Bakes static light into one shared atlas in which each lightmapped patch owns a rectangular
 * chart. BakeLightmap repeats PackCharts with coarser texels until the charts fit, then worker
 * threads take charts from an atomic counter and fill them through one Baker, whose ray caster
 * holds the triangles of all objects. Once the threads have joined, it blurs inside the charts,
 * fills their borders and converts to bytes. The chart rectangles stored in the patches tie the
 * steps together: packing writes them, and baking and LightmapUv read them, so packing has to come
 * first.
 */
#include "content/scene/light_baker.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <thread>

namespace content::scene {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxChart = 200;

// Mixes two integers into a repeatable pseudo-random value. No generator state is kept, so a texel
// gets the same numbers whichever thread bakes it.
uint32_t Hash(uint32_t a, uint32_t b) {
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}
// Keeps the low 24 bits, giving a value from 0 up to but not including 1.
double Unit(uint32_t h) { return (h & 0xFFFFFF) / static_cast<double>(0x1000000); }

// Two axes perpendicular to n.
void Basis(Vec3 n, Vec3& a, Vec3& b) {
  // Crossing with z would give a near-zero vector when n points almost along z, so x takes over
  // from |n.z| = 0.9. n must have unit length for b to have it too.
  a = Normalized(std::fabs(n.z) < 0.9 ? Cross(n, {0, 0, 1}) : Cross(n, {1, 0, 0}));
  b = Cross(n, a);
}

// The point of the patch's triangle grid at (s, t): what the demo draws, so rays leaving it do
// not start behind the drawn surface.
Vec3 MeshPoint(const Patch& patch, double s, double t) {
  const double fs = std::clamp(s, 0.0, 1.0) * patch.cellsS;
  const double ft = std::clamp(t, 0.0, 1.0) * patch.cellsT;
  // At s = 1, fs equals cellsS. The min stays in the last cell, so with 8 cells i is 7 and a is 1.
  const int i = std::min(static_cast<int>(fs), patch.cellsS - 1);
  const int j = std::min(static_cast<int>(ft), patch.cellsT - 1);
  const double a = fs - i, b = ft - j;
  const Vec3 p00 = GridPoint(patch, i, j), p10 = GridPoint(patch, i + 1, j);
  const Vec3 p01 = GridPoint(patch, i, j + 1), p11 = GridPoint(patch, i + 1, j + 1);
  return Lerp(Lerp(p00, p10, a), Lerp(p01, p11, a), b);
}

struct ChartJob {
  const SetObject* object;
  const Patch* patch;
};

// Keeps references to the lights and settings, so both must outlive it. Its methods are const and
// BakeChart writes just its own chart's texels, which lets threads share one Baker and one atlas
// without locks.
class Baker {
 public:
  Baker(const std::vector<SetObject>& objects, const std::vector<BakeLight>& lights,
        const BakeSettings& settings)
      : caster_(SetTriangles(objects)), lights_(lights), settings_(settings) {}

  void BakeChart(const ChartJob& job, std::vector<Vec3>& atlas) const {
    const Patch& patch = *job.patch;
    const Chart& c = patch.chart;
    std::vector<const BakeLight*> lights;
    for (const BakeLight& light : lights_) {
      // Exclusion goes by object name and covers direct light alone: an excluded object still
      // casts shadows, because the caster holds its triangles too.
      if (std::find(light.excluded.begin(), light.excluded.end(), job.object->name) ==
          light.excluded.end()) {
        lights.push_back(&light);
      }
    }
    for (int j = 0; j < c.height; ++j) {
      for (int i = 0; i < c.width; ++i) {
        atlas[static_cast<size_t>(c.y + j) * settings_.atlasSize + c.x + i] =
            Texel(patch, lights, i, j);
      }
    }
  }

 private:
  Vec3 Texel(const Patch& patch, const std::vector<const BakeLight*>& lights, int i, int j) const {
    const Chart& c = patch.chart;
    // Texel centres lie on both patch edges, so 11 texels span 10 steps and ds is 0.1. The minimum
    // chart size of 2 keeps the divisor above zero.
    const double ds = 1.0 / (c.width - 1), dt = 1.0 / (c.height - 1);
    const uint32_t seed = Hash(static_cast<uint32_t>(c.x + i), static_cast<uint32_t>(c.y + j));
    const int samples = std::max(1, settings_.samples);
    Vec3 sum;
    for (int k = 0; k < samples; ++k) {
      // Sub-texel positions on a rotated grid, kept a little inside the patch's edges.
      const double ox = (((k & 1) ? 0.25 : -0.25) + 0.1 * (Unit(Hash(seed, k)) - 0.5));
      const double oy = (((k & 2) ? 0.25 : -0.25) + 0.1 * (Unit(Hash(seed, k + 17)) - 0.5));
      // Edge texels are centred on s = 0 or s = 1, so some of their samples would fall off the
      // patch; these move to a fifth of a step inside.
      const double s = std::clamp((i + ox) * ds, 0.2 * ds, 1 - 0.2 * ds);
      const double t = std::clamp((j + oy) * dt, 0.2 * dt, 1 - 0.2 * dt);
      const Vec3 normal = Normalized(patch.surface(s, t).normal);
      const Vec3 origin = MeshPoint(patch, s, t) + normal * 0.2;
      sum =
          sum + Mul(settings_.ambient(origin), Vec3{1, 1, 1} * Openness(origin, normal, seed + k));
      for (const BakeLight* light : lights) sum = sum + Direct(*light, origin, normal, seed, k);
    }
    return sum * (1.0 / samples);
  }

  // Scales from 0.35 with every ray blocked to 1 with none: 8 open rays of 16 give 0.35 + 0.65 * 8
  // / 16 = 0.675. A ray count of zero turns the dimming off.
  double Openness(Vec3 origin, Vec3 normal, uint32_t seed) const {
    const int rays = settings_.occlusionRays;
    if (rays <= 0) return 1.0;
    Vec3 a, b;
    Basis(normal, a, b);
    const double spin = 2 * kPi * Unit(Hash(seed, 99));
    int open = 0;
    for (int r = 0; r < rays; ++r) {
      // Cosine-weighted directions on a spiral, turned per texel.
      const double u = (r + 0.5) / rays;
      const double radius = std::sqrt(u);
      const double angle = spin + r * 2.399963229728653;
      // The squared weights add up to u + (1 - u) = 1, so d has unit length and occlusionRange is
      // a distance in world units.
      const Vec3 d = a * (radius * std::cos(angle)) + b * (radius * std::sin(angle)) +
                     normal * std::sqrt(1 - u);
      if (!caster_.Occluded(origin, d, settings_.occlusionRange)) ++open;
    }
    return 0.35 + 0.65 * open / rays;
  }

  Vec3 Direct(const BakeLight& light, Vec3 origin, Vec3 normal, uint32_t seed, int k) const {
    // A point on the light's sphere, different for every sub-sample.
    const double z = 2 * Unit(Hash(seed, 31 + k)) - 1;
    const double phi = 2 * kPi * Unit(Hash(seed, 57 + k));
    const double rxy = std::sqrt(std::max(0.0, 1 - z * z));
    const Vec3 target =
        light.position + Vec3{rxy * std::cos(phi), rxy * std::sin(phi), z} * light.radius;
    const Vec3 toLight = target - origin;
    const double distance = Length(toLight);
    if (distance < 1e-6) return light.colour;
    const double facing = Dot(normal, toLight) / distance;
    if (facing <= 0) return {};
    // At distance = falloff the ratio is 1 and the light is halved; at twice that distance a fifth
    // remains.
    const double ratio = distance / light.falloff;
    const Vec3 contribution = light.colour * (facing / (1 + ratio * ratio));
    // 0.002 * 128 is about a quarter of one byte step, so such faint light is dropped before the
    // costly shadow ray.
    if (std::max({contribution.x, contribution.y, contribution.z}) < 0.002) return {};
    // toLight is not normalised, so t = 1 is the sampled point on the light; the limit stops just
    // short of it.
    if (caster_.Occluded(origin, toLight, 1.0 - 1e-4)) return {};
    return contribution;
  }

  RayCaster caster_;
  const std::vector<BakeLight>& lights_;
  const BakeSettings& settings_;
};

uint8_t Encode(double light) {
  // Light 1.0 becomes 128, while 2.0 would give 256 and saturates at 255.
  return static_cast<uint8_t>(std::clamp(std::lround(light * 128.0), 0L, 255L));
}

}  // namespace

std::vector<Triangle> SetTriangles(const std::vector<SetObject>& objects) {
  std::vector<Triangle> triangles;
  for (const SetObject& object : objects) {
    for (const Patch& patch : object.patches) {
      for (const GridTriangle& t : PatchTriangles(patch)) {
        triangles.push_back({GridPoint(patch, t.i[0], t.j[0]), GridPoint(patch, t.i[1], t.j[1]),
                             GridPoint(patch, t.i[2], t.j[2])});
      }
    }
  }
  return triangles;
}

// After false, some charts have new sizes but no matching positions, so the layout counts only
// after true. A retry computes sizes and positions afresh.
bool PackCharts(std::vector<SetObject>& objects, int atlasSize, double texelSize) {
  std::vector<Patch*> patches;
  for (SetObject& object : objects) {
    for (Patch& patch : object.patches) {
      if (!patch.lightmapped) continue;
      // A length of 10 at 1 unit per texel needs 11 texels, one at each end of 10 steps. A chart
      // held at kMaxChart gets texels larger than texelSize.
      patch.chart.width =
          std::clamp(static_cast<int>(std::ceil(LengthS(patch) / texelSize)) + 1, 2, kMaxChart);
      patch.chart.height =
          std::clamp(static_cast<int>(std::ceil(LengthT(patch) / texelSize)) + 1, 2, kMaxChart);
      patches.push_back(&patch);
    }
  }
  // Placing tall charts first helps later ones fit beside them; the stable sort keeps equal
  // heights in input order, so the layout repeats.
  std::stable_sort(patches.begin(), patches.end(), [](const Patch* a, const Patch* b) {
    return a->chart.height > b->chart.height;
  });
  // Bottom-left on a skyline: each chart goes where its top stays lowest, with a one-texel
  // border of its own.
  std::vector<int> skyline(atlasSize, 0);
  for (Patch* patch : patches) {
    const int w = patch->chart.width + 2, h = patch->chart.height + 2;
    if (w > atlasSize) return false;
    int bestX = -1, bestY = atlasSize + 1;
    for (int x = 0; x + w <= atlasSize; ++x) {
      if (x > 0 && skyline[x] == skyline[x - 1]) continue;  // only where a step begins
      const int y = *std::max_element(skyline.begin() + x, skyline.begin() + x + w);
      // The strict comparison keeps the leftmost of equally low places.
      if (y < bestY) {
        bestY = y;
        bestX = x;
      }
    }
    if (bestX < 0 || bestY + h > atlasSize) return false;
    patch->chart.x = bestX + 1;
    patch->chart.y = bestY + 1;
    // Raises the whole footprint, so gaps beneath it are not reused. A first chart of 11 by 6
    // takes columns 0 to 12, starts at (1, 1) and leaves the skyline there at 8.
    std::fill(skyline.begin() + bestX, skyline.begin() + bestX + w, bestY + h);
  }
  return true;
}

void LightmapUv(const Patch& patch, int atlasSize, double s, double t, float& u, float& v) {
  const Chart& c = patch.chart;
  // The half texel puts s = 0 and s = 1 on the centres of the first and last texels, matching the
  // positions Texel samples. With x = 1 and width 11, s = 1 gives 11.5 / atlasSize.
  u = static_cast<float>((c.x + 0.5 + s * (c.width - 1)) / atlasSize);
  v = static_cast<float>((c.y + 0.5 + t * (c.height - 1)) / atlasSize);
}

Image BakeLightmap(std::vector<SetObject>& objects, const std::vector<BakeLight>& lights,
                   const BakeSettings& settings, double* texelSizeUsed) {
  double texel = 1.0;
  while (!PackCharts(objects, settings.atlasSize, texel)) texel *= 1.05;
  if (texelSizeUsed != nullptr) *texelSizeUsed = texel;

  // Jobs point into objects, so its vectors must not be resized until the borders are done.
  std::vector<ChartJob> jobs;
  for (const SetObject& object : objects) {
    for (const Patch& patch : object.patches) {
      if (patch.lightmapped) jobs.push_back({&object, &patch});
    }
  }
  const size_t size = static_cast<size_t>(settings.atlasSize);
  std::vector<Vec3> atlas(size * size, Vec3{1, 1, 1});
  const Baker baker(objects, lights, settings);
  std::atomic<size_t> next{0};
  // hardware_concurrency may return 0, hence the floor of one thread.
  const unsigned threads =
      settings.threads > 0 ? settings.threads : std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < threads; ++w) {
    workers.emplace_back([&] {
      // The atomic increment gives each index to one worker, and a worker that finishes early
      // simply takes the next chart.
      for (size_t k = next++; k < jobs.size(); k = next++) baker.BakeChart(jobs[k], atlas);
    });
  }
  for (std::thread& worker : workers) worker.join();

  // A light blur inside each chart evens out the sampling noise of the occlusion term.
  std::vector<Vec3> blurred = atlas;
  for (const ChartJob& job : jobs) {
    const Chart& c = job.patch->chart;
    for (int j = 0; j < c.height; ++j) {
      for (int i = 0; i < c.width; ++i) {
        Vec3 sum;
        double weight = 0;
        for (int dj = -1; dj <= 1; ++dj) {
          for (int di = -1; di <= 1; ++di) {
            const int si = i + di, sj = j + dj;
            if (si < 0 || si >= c.width || sj < 0 || sj >= c.height) continue;
            // Weights are 1-2-1 in both directions: they total 16 inside a chart but 4 + 2 + 2 + 1
            // = 9 at a corner. Dividing by the actual total keeps edges from darkening.
            const double w = (di == 0 ? 2 : 1) * (dj == 0 ? 2 : 1);
            sum = sum + atlas[(c.y + sj) * size + c.x + si] * w;
            weight += w;
          }
        }
        blurred[(c.y + j) * size + c.x + i] = sum * (1.0 / weight);
      }
    }
  }
  atlas.swap(blurred);

  // Each chart's border repeats its edge texels, so filtering at the edges stays inside.
  for (const ChartJob& job : jobs) {
    // This has to follow the blur, so that the border copies final values. Index -1 stays inside
    // the atlas and clear of other charts because PackCharts reserved that texel.
    const Chart& c = job.patch->chart;
    for (int j = -1; j <= c.height; ++j) {
      for (int i = -1; i <= c.width; ++i) {
        if (i >= 0 && i < c.width && j >= 0 && j < c.height) continue;
        const int si = std::clamp(i, 0, c.width - 1), sj = std::clamp(j, 0, c.height - 1);
        atlas[(c.y + j) * size + c.x + i] = atlas[(c.y + sj) * size + c.x + si];
      }
    }
  }
  Image image(settings.atlasSize, settings.atlasSize);
  for (int y = 0; y < settings.atlasSize; ++y) {
    for (int x = 0; x < settings.atlasSize; ++x) {
      const Vec3 l = atlas[y * size + x];
      image.At(x, y) = {Encode(l.x), Encode(l.y), Encode(l.z), 255};
    }
  }
  return image;
}

}  // namespace content::scene
