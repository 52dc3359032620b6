// The light baker: packs one lightmap chart per lit patch into a shared atlas and fills it with
// direct light from point lights (soft ray-cast shadows) and an ambient term dimmed by occlusion.
// Texel value 128 means "light 1.0", neutral under the demo's texture x lightmap x 2.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "content/image.h"
#include "content/scene/ray_caster.h"
#include "content/scene/surface.h"

namespace content::scene {

struct BakeLight {
  Vec3 position;
  Vec3 colour;                        // light at distance 0, in units where 1.0 is neutral
  double falloff = 150;               // distance at which the light has fallen to half
  double radius = 3;                  // size of the light, for the softness of its shadows
  std::vector<std::string> excluded;  // names of objects it does not light
};

struct BakeSettings {
  int atlasSize = 512;
  int samples = 4;  // per texel, each with its own point on every light
  int occlusionRays = 16;
  double occlusionRange = 40;
  std::function<Vec3(Vec3)> ambient = [](Vec3) { return Vec3{0.2, 0.2, 0.2}; };
  int threads = 0;  // 0: as many as the machine has
};

// Every triangle of the objects, in world space.
std::vector<Triangle> SetTriangles(const std::vector<SetObject>& objects);

// Sizes and places the charts of all lightmapped patches with `texelSize` world units per texel;
// false when they do not fit the atlas.
bool PackCharts(std::vector<SetObject>& objects, int atlasSize, double texelSize);

// Packs with the finest texel size that fits, then bakes. Returns the atlas; sets every
// lightmapped patch's chart. Unused texels are neutral grey.
Image BakeLightmap(std::vector<SetObject>& objects, const std::vector<BakeLight>& lights,
                   const BakeSettings& settings, double* texelSizeUsed = nullptr);

// Lightmap coordinates of a patch point (texel centres of the chart's border lie on its edges).
void LightmapUv(const Patch& patch, int atlasSize, double s, double t, float& u, float& v);

}  // namespace content::scene
