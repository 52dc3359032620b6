/*
 * Traces three spheres, a floor and one light into a grid of colour samples, one ray per cell,
 * with mirror reflections up to two bounces deep. SetUpGrid must run first, as it sizes the
 * samples and builds the rays that TraceFrame walks row by row in parallel. TraceRow finds what a
 * ray meets and hands it to ShadeSphere or ShadeFloor, or takes a background texel; the shaders
 * then follow the mirrored ray through ReflectSphere and ReflectFloor. The rows share traceScene
 * and the tracer's camera and yaw, so these must stay unchanged while a frame is traced.
 */
#include "effects/raytrace/ray_tracer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>

#include "platform/raster/workers.h"
#include "sequencing/random_table.h"

TraceScene traceScene;

namespace {

// Radians per degree with pi taken as 3.14159; the tracer's own factor, finer than the library's.
constexpr float kTraceDegreesToRadians = 0.01745327777777778f;
// Texels per world unit. TraceByte wraps the result at 256, so the floor texture repeats every 256
// / 0.64 = 400 units.
constexpr float kFloorTextureScale = 0.64f;
constexpr float kFloorFade = 0.007f;
constexpr float kFloorReflectedHighlight = 0.8f;
constexpr float kShadowed = 0.5f;
constexpr float kUnlimited = 3.0e38f;

const TracePicture::Texel kNoTexel{0, 0, 0, 0};

const TracePicture::Texel& TexelOf(const TracePicture* picture, int32_t u, int32_t v) {
  return picture != nullptr ? picture->At(u, v) : kNoTexel;
}

Vector3 LightDirection(const Vector3& p) {
  const Vector3 toLight = traceScene.light.position - p;
  return toLight * FastInvSqrt(Vector3::Dot(toLight, toLight));
}

// The normal must have unit length; the result then keeps the length of d. With d = (0, -1, 1) and
// n = (0, 1, 0) the dot product is -1 and the mirror is (0, 1, 1).
Vector3 Mirror(const Vector3& d, const Vector3& n) { return d - n * (2.0f * Vector3::Dot(d, n)); }

// Whether a sphere stands between the point and the light, however far beyond the light it is.
bool Shadowed(const Vector3& p, const Vector3& lightDir) {
  // HitSphere needs somewhere to put the distance, but here just the fact of a hit counts, and the
  // first one ends the search.
  float t = 0.0f;
  return HitSphere(traceScene.sphereA, p, lightDir, kUnlimited, t) ||
         HitSphere(traceScene.sphereB, p, lightDir, kUnlimited, t) ||
         HitSphere(traceScene.sphereC, p, lightDir, kUnlimited, t);
}

// What a sphere hit shows before its mirror: its own colour, and the darkened texel that the
// mirror shows when the reflected ray meets nothing.
struct SphereShading {
  Vector3 point;
  Vector3 mirror;
  uint8_t own[3];
  uint8_t refl[3];
};

SphereShading ShadeSphereHit(const TraceSphere& sphere, const Vector3& o, const Vector3& d,
                             float t) {
  const TraceLight& light = traceScene.light;
  SphereShading out;
  out.point = o + d * t;
  const Vector3 n = (out.point - sphere.position) * sphere.invRadius;
  const Vector3 lightDir = LightDirection(out.point);
  // The dark side fades instead of going black.
  float k = 1.0f;
  // The side facing the light keeps k = 1 at any angle. Behind it k falls from 1 at the edge to 0
  // opposite the light: q = -0.25 gives 0.75.
  const float q = Vector3::Dot(lightDir, n);
  if (q < 0.0f) k = q + 1.0f;
  out.mirror = Mirror(d, n);
  const float e = Vector3::Dot(lightDir, out.mirror);
  const float highlight = e >= 0.0f ? e * e : 0.0f;
  // The normal's x and y serve as texture coordinates, wrapped to a byte: 0.25 reads column 64 and
  // -0.25, or -64, reads column 192. As z plays no part, the front and back of a sphere show the
  // same texels.
  const TracePicture::Texel& texel =
      TexelOf(sphere.textureA, TraceByte(n.x * 256.0f), TraceByte(n.y * 256.0f));
  const uint8_t texelC[3] = {texel.r, texel.g, texel.b};
  for (int c = 0; c < 3; ++c) {
    // The highlight moves the colour from the sphere's to the light's, with weights that sum to 1.
    // The light's intensity, held in colorScale, dims the sphere's share but not the highlight.
    out.own[c] =
        TraceByte((static_cast<float>(light.color[c]) * highlight +
                   static_cast<float>(sphere.color[c]) * (1.0f - highlight) * light.colorScale[c]) *
                  k);
    out.refl[c] =
        TraceByte(static_cast<float>(texelC[c]) * (1.0f - highlight) * light.colorScale[c] * k);
  }
  return out;
}

// The colour given here is what remains if none of the reflection calls that follow finds a hit.
void ResetSample(TraceSample& s, const uint8_t color[3]) {
  s.nearest = RayTracer::kReflectedNearest;
  s.color[0] = color[0];
  s.color[1] = color[1];
  s.color[2] = color[2];
}

// What every row of one frame shares.
struct FrameSetUp {
  float sinA;
  float cosA;
  int bgOffset;
  int horizon;
};

// Takes the noise stream by value, so each row advances its own copy and rows can run in any order
// with the same result.
void TraceRow(const RayTracer& tracer, std::span<TraceSample> row, const FrameSetUp& frame, int y,
              DemoRandomStream noiseStream) {
  const TraceSphere& sphereA = traceScene.sphereA;
  const TraceSphere& sphereB = traceScene.sphereB;
  const TraceSphere& sphereC = traceScene.sphereC;
  const TracePlane& floor = traceScene.floor;
  const size_t rowStart = static_cast<size_t>(y) * static_cast<size_t>(tracer.w);
  for (int x = 0; x < tracer.w; ++x) {
    const size_t index = rowStart + static_cast<size_t>(x);
    const PixelRay& ray = tracer.rays[index];
    TraceSample& s = row[static_cast<size_t>(x)];
    uint8_t noise[3];
    // Drawn for each pixel before it is known what the ray meets: TraceFrame counts on exactly
    // three draws per pixel when it places the rows in the sequence.
    for (uint8_t& n : noise) n = static_cast<uint8_t>(TraceNoise(noiseStream));
    const Vector3 o = tracer.camera + ray.originOffset;
    const Vector3& r = ray.direction;
    // Turns the ray about the y axis by the yaw: at 90 degrees the forward ray (0, 0, 1) becomes
    // (1, 0, 0). The length stays 1, so hit distances are world units.
    const Vector3 d(frame.sinA * r.z + frame.cosA * r.x, r.y, frame.cosA * r.z - frame.sinA * r.x);

    float nearest = RayTracer::kPrimaryNearest;
    const TraceSphere* hitSphere = nullptr;
    bool hitFloor = false;
    float t = 0.0f;
    // Each hit lowers the limit for the tests after it, so the nearest sphere wins whatever the
    // order.
    if (HitSphere(sphereA, o, d, nearest, t)) {
      nearest = t;
      hitSphere = &sphereA;
    }
    if (HitSphere(sphereB, o, d, nearest, t)) {
      nearest = t;
      hitSphere = &sphereB;
    }
    if (HitSphere(sphereC, o, d, nearest, t)) {
      nearest = t;
      hitSphere = &sphereC;
    }
    // A sphere always hides the floor, even where the floor is nearer.
    if (hitSphere == nullptr && y >= frame.horizon) {
      const float denom = Vector3::Dot(floor.normal, d);
      if (denom < 0.0f) {
        // Solves normal * (o + d * t) + floor.d = 0 for t. With normal (0, 1, 0), floor.d = 50,
        // the eye at the origin and d.y = -0.5 this gives 100. The test on denom skips rays that
        // run along the plane or away from it, and so avoids dividing by zero.
        const float tf = -(Vector3::Dot(floor.normal, o) + floor.d) / denom;
        if (tf > 0.0f && tf < nearest) {
          nearest = tf;
          hitFloor = true;
        }
      }
    }

    if (hitSphere != nullptr) {
      tracer.ShadeSphere(s, *hitSphere, o, d, nearest, noise);
    } else if (hitFloor) {
      tracer.ShadeFloor(s, o, d, nearest, noise);
    } else {
      const TracePicture::Texel& texel = tracer.BackgroundTexel(x, y, frame.bgOffset);
      s.color[0] = static_cast<uint8_t>(std::min(texel.r + noise[0], 255));
      s.color[1] = static_cast<uint8_t>(std::min(texel.g + noise[1], 255));
      s.color[2] = static_cast<uint8_t>(std::min(texel.b + noise[2], 255));
    }
  }
}

}  // namespace

// Rounds to the nearest integer and keeps its low 8 bits, so it wraps instead of clamping: 256
// gives 0 and -1 gives 255. The texture coordinates rely on that wrap; colours have to be within
// 0..255 before they get here.
uint8_t TraceByte(float x) {
  // Adding 1.5 * 2^23 leaves the integer nearest x (ties to even) in the low mantissa bits, for
  // |x| below 2^22; the tracer's values stay far inside that.
  constexpr float kRoundingBias = 12582912.0f;
  const float biased = x + kRoundingBias;
  // From 2^23 to 2^24 neighbouring floats differ by exactly 1, so the difference of the two bit
  // patterns is the rounded integer, negative ones included.
  return static_cast<uint8_t>(std::bit_cast<uint32_t>(biased) -
                              std::bit_cast<uint32_t>(kRoundingBias));
}

int TraceNoise() { return DemoRandom() * 15 / kDemoRandomMax; }

// Has to give the same value per draw as the version above, 0..15. Multiplying before the integer
// division matters: the other way round nearly every draw would give 0.
int TraceNoise(DemoRandomStream& stream) { return stream.Next() * 15 / kDemoRandomMax; }

// Expects components in 0..1 and truncates, so 0.5 becomes 127. Nothing is clamped here.
void TraceObject::SetColor(float r, float g, float b) {
  color[0] = static_cast<uint8_t>(static_cast<int32_t>(r * 255.0f));
  color[1] = static_cast<uint8_t>(static_cast<int32_t>(g * 255.0f));
  color[2] = static_cast<uint8_t>(static_cast<int32_t>(b * 255.0f));
}

// Sets the three together because shading divides by the radius through invRadius; r must not be
// 0.
void TraceSphere::SetRadius(float r) {
  radius = r;
  radiusSq = r * r;
  invRadius = 1.0f / r;
}

// Scales the normal to unit length, as Mirror needs, but leaves d alone, so d has to be given for
// the unit normal. A zero vector has no direction to keep.
void TracePlane::SetNormal(float x, float y, float z) {
  normal.Set(x, y, z);
  normal *= FastInvSqrt(Vector3::Dot(normal, normal));
}

void TraceLight::SetColor(float r, float g, float b) {
  color[0] = static_cast<uint8_t>(static_cast<int32_t>(r * 255.0f));
  color[1] = static_cast<uint8_t>(static_cast<int32_t>(g * 255.0f));
  color[2] = static_cast<uint8_t>(static_cast<int32_t>(b * 255.0f));
  // colorScale is derived from the colour as well, so it has to be worked out again with the
  // intensity unchanged.
  SetIntensity(intensity);
}

void TraceLight::SetIntensity(float value) {
  intensity = std::clamp(value, 0.0f, 1.0f);
  // A channel of 200 at intensity 0.5 gives 200 * 0.5 / 255 = 0.39. The colour bytes stay as they
  // are, which keeps highlights at full strength.
  for (int c = 0; c < 3; ++c) colorScale[c] = static_cast<float>(color[c]) * intensity / 255.0f;
}

// Builds one unit ray per cell, looking along z with row 0 at the top. The grid's size cancels
// out: before scaling to unit length, x starts at -0.267 and y at 0.17 for any width and height,
// so a finer grid shows the same view. Camera and yaw are reset, so set them after this call.
void RayTracer::SetUpGrid(int width, int height) {
  w = width;
  h = height;
  samples.assign(static_cast<size_t>(w) * static_cast<size_t>(h), TraceSample{});
  rays.assign(samples.size(), PixelRay{});
  const float fw = static_cast<float>(w);
  const float fh = static_cast<float>(h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float dx = ((static_cast<float>(x) - fw * 0.5f) * 0.0033333334f) / (fw * 0.00625f);
      const float dy =
          ((fh * 0.5f - static_cast<float>(y)) * 0.0033333334f) / (fh * 0.008333334f) * 0.85f;
      Vector3 direction(dx, dy, 1.0f);
      rays[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)].direction =
          direction / direction.Length();
    }
  }
  camera = Vector3();
  yawDegrees = 0.0f;
}

const TracePicture::Texel& RayTracer::BackgroundTexel(int x, int y, int bgOffset) const {
  // Only rows 0..63 of the grid lie inside the picture; a ray further down that meets nothing
  // (an eye below the floor) reads the picture's last row.
  const int row = std::min(4 * y, TracePicture::kSize - 1);
  return TexelOf(background, x + bgOffset, row);
}

void RayTracer::TraceFrame() {
  const float a = yawDegrees * kTraceDegreesToRadians;
  // The background shifts half a texel per degree of yaw, so 90 degrees moves it by 45. The
  // horizon is the middle row, where the rays run level.
  const FrameSetUp frame{std::sin(a), std::cos(a), static_cast<int>(yawDegrees * 0.5f),
                         static_cast<int>(static_cast<float>(h) * 0.5f)};
  // Each row draws from where a pass over the rows before it would have left the generator,
  // which then moves on past the whole frame. The rows write only the samples (the texture is
  // written from them under its lock), so they run beside the drawing queued before.
  const DemoRandomStream noise = DemoRandomHere();
  const uint32_t drawsPerRow = 3 * static_cast<uint32_t>(w);
  raster::ParallelForBeside(h, [&](int y) {
    const size_t rowStart = static_cast<size_t>(y) * static_cast<size_t>(w);
    // With a width of 160 a row takes 480 draws, so row 2 starts 960 draws ahead. The noise is
    // therefore the same however the rows are shared out.
    TraceRow(*this, std::span<TraceSample>(samples).subspan(rowStart, static_cast<size_t>(w)),
             frame, y, noise.Ahead(drawsPerRow * static_cast<uint32_t>(y)));
  });
  SkipDemoRandom(drawsPerRow * static_cast<uint32_t>(h));
}

void RayTracer::ShadeSphere(TraceSample& s, const TraceSphere& sphere, const Vector3& o,
                            const Vector3& d, float t, const uint8_t noise[3]) const {
  s.nearest = t;
  const SphereShading hit = ShadeSphereHit(sphere, o, d, t);
  TraceSample temp;
  // Each Reflect call below replaces the colour only for a hit nearer than temp.nearest, so the
  // nearest object ends up in temp. Unlike in TraceRow, the floor competes by distance here and
  // can hide a sphere.
  ResetSample(temp, hit.refl);
  ReflectSphere(traceScene.sphereA, hit.point, hit.mirror, temp, 1);
  ReflectSphere(traceScene.sphereB, hit.point, hit.mirror, temp, 1);
  ReflectSphere(traceScene.sphereC, hit.point, hit.mirror, temp, 1);
  ReflectFloor(hit.point, hit.mirror, temp, 1);
  for (int c = 0; c < 3; ++c) {
    s.color[c] = static_cast<uint8_t>(std::min(hit.own[c] + temp.color[c] + noise[c], 255));
  }
}

void RayTracer::ReflectSphere(const TraceSphere& sphere, const Vector3& o, const Vector3& d,
                              TraceSample& temp, int depth) const {
  float t = 0.0f;
  if (!HitSphere(sphere, o, d, temp.nearest, t)) return;
  temp.nearest = t;
  const SphereShading hit = ShadeSphereHit(sphere, o, d, t);
  // The second bounce ends the recursion: it shows the sphere's own colour without a mirror or its
  // texel.
  if (depth >= 2) {
    for (int c = 0; c < 3; ++c) temp.color[c] = hit.own[c];
    return;
  }
  TraceSample further;
  ResetSample(further, hit.refl);
  ReflectSphere(traceScene.sphereA, hit.point, hit.mirror, further, depth + 1);
  ReflectSphere(traceScene.sphereB, hit.point, hit.mirror, further, depth + 1);
  ReflectSphere(traceScene.sphereC, hit.point, hit.mirror, further, depth + 1);
  ReflectFloor(hit.point, hit.mirror, further, depth + 1);
  for (int c = 0; c < 3; ++c) {
    temp.color[c] = static_cast<uint8_t>(std::min(hit.own[c] + further.color[c], 255));
  }
}

void RayTracer::ShadeFloor(TraceSample& s, const Vector3& o, const Vector3& d, float t,
                           const uint8_t noise[3]) const {
  const TracePlane& floor = traceScene.floor;
  const TraceLight& light = traceScene.light;
  const Vector3 p = o + d * t;
  const Vector3 mirror = Mirror(d, floor.normal);
  const TracePicture::Texel& texel = TexelOf(floor.textureB, TraceByte(p.x * kFloorTextureScale),
                                             TraceByte(p.z * kFloorTextureScale));
  const uint8_t texelC[3] = {texel.r, texel.g, texel.b};
  const Vector3 lightDir = LightDirection(p);
  const bool lit = !Shadowed(p, lightDir);
  const float shadow = lit ? 1.0f : kShadowed;
  const float e = Vector3::Dot(lightDir, mirror);
  const float highlight = e >= 0.0f && lit ? e * e : 0.0f;

  // Wider than a byte because the sum can reach 255 + 127 = 382 before it is limited.
  uint16_t own[3];
  for (int c = 0; c < 3; ++c) {
    const float lightC = static_cast<float>(light.color[c]);
    own[c] = static_cast<uint16_t>(
        TraceByte((lightC * highlight + static_cast<float>(floor.color[c]) * (1.0f - highlight)) *
                  shadow) +
        (TraceByte(static_cast<float>(texelC[c]) * ((1.0f - highlight) + 0.2f) +
                   lightC * highlight * shadow) >>
         1));
  }

  // The floor does not see itself.
  const uint8_t black[3] = {0, 0, 0};
  TraceSample temp;
  ResetSample(temp, black);
  // Starting at depth 2 makes the spheres seen in the floor show their own colour, with no mirrors
  // inside the mirror. A quarter of it is added below, so 200 adds 50.
  ReflectSphere(traceScene.sphereA, p, mirror, temp, 2);
  ReflectSphere(traceScene.sphereB, p, mirror, temp, 2);
  ReflectSphere(traceScene.sphereC, p, mirror, temp, 2);

  // Brighter than its colours near the eye, darker far away.
  const float fade = 1.0f / (t * kFloorFade);
  for (int c = 0; c < 3; ++c) {
    // Limited before the truncation so that a hit right at the eye cannot overflow.
    const float faded = std::min(static_cast<float>(own[c] + (temp.color[c] >> 2)) * fade, 255.0f);
    s.color[c] = static_cast<uint8_t>(std::min(static_cast<int>(faded) + noise[c], 255));
  }
}

// The floor as seen in a mirror: it writes temp only if the floor is hit nearer than what temp
// already holds. Unlike ShadeFloor it applies no distance fade, and it scales the floor's colour
// and texel by colorScale.
void RayTracer::ReflectFloor(const Vector3& o, const Vector3& d, TraceSample& temp,
                             int depth) const {
  const TracePlane& floor = traceScene.floor;
  const TraceLight& light = traceScene.light;
  const float denom = Vector3::Dot(floor.normal, d);
  if (denom >= 0.0f) return;
  const float t = -(Vector3::Dot(floor.normal, o) + floor.d) / denom;
  if (t <= 0.0f || t >= temp.nearest) return;
  temp.nearest = t;
  const Vector3 p = o + d * t;
  const Vector3 mirror = Mirror(d, floor.normal);
  const Vector3 lightDir = LightDirection(p);
  const bool lit = !Shadowed(p, lightDir);
  const float shadow = lit ? 1.0f : kShadowed;
  const float e = Vector3::Dot(lightDir, mirror);
  const float highlight = e >= 0.0f && lit ? e * e * kFloorReflectedHighlight : 0.0f;
  const TracePicture::Texel& texel = TexelOf(floor.textureB, TraceByte(p.x * kFloorTextureScale),
                                             TraceByte(p.z * kFloorTextureScale));
  const uint8_t texelC[3] = {texel.r, texel.g, texel.b};

  uint16_t own[3];
  for (int c = 0; c < 3; ++c) {
    const float lightC = static_cast<float>(light.color[c]);
    own[c] = static_cast<uint16_t>(
        TraceByte((lightC * highlight +
                   static_cast<float>(floor.color[c]) * (1.0f - highlight) * light.colorScale[c]) *
                  shadow) +
        (TraceByte(lightC * highlight * shadow +
                   static_cast<float>(texelC[c]) * (1.0f - highlight) * light.colorScale[c]) >>
         1));
  }
  // Only a first-bounce floor mirrors the spheres, and they are traced at depth 2, where the
  // recursion stops. The sum is at most 382 + 63 = 445, which fits own until the limit below.
  if (depth < 2) {
    const uint8_t black[3] = {0, 0, 0};
    TraceSample further;
    ResetSample(further, black);
    ReflectSphere(traceScene.sphereA, p, mirror, further, depth + 1);
    ReflectSphere(traceScene.sphereB, p, mirror, further, depth + 1);
    ReflectSphere(traceScene.sphereC, p, mirror, further, depth + 1);
    for (int c = 0; c < 3; ++c) own[c] = static_cast<uint16_t>(own[c] + (further.color[c] >> 2));
  }
  for (int c = 0; c < 3; ++c) temp.color[c] = static_cast<uint8_t>(std::min<int>(own[c], 255));
}
