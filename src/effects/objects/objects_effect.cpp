/*
 * Feeds the shown picture back into itself: a rectangle a little smaller than the screen is taken
 * from the last frame, stretched over the new one and dimmed, then the background picture and the
 * swarm's sprites are added on top. Init must run before Tick and Render, since it supplies the
 * screen size and textures. Tick moves the zoom centre, turns the swarm and steps it; Render
 * changes none of that state and mixes the last two steps. While drawing, the swarm calls back
 * into DrawBackground, SpriteOf and DrawSprite.
 */
#include "effects/objects/objects_effect.h"

#include <algorithm>
#include <cmath>

#include "archive/data_archive.h"
#include "sequencing/random_table.h"

namespace {

constexpr double kHalfFieldOfView = 0.5235833525657654;
constexpr float kZoomReach = 0.15f;
// Half the copied rectangle as a share of the screen: twice 0.48 is 96%, so each frame enlarges
// the one before by about 4%.
constexpr float kCopyShare = 0.48f;
// The eye stands this far in front of the swarm's centre. Nearer than the 350 the swarm was first
// seen from, the cloud fills about a quarter of the picture rather than a tenth; the sparks keep
// the size they had from there, so the picture costs what it did. A particle an explosion throws
// past the eye's near limit is left out rather than drawn mirrored.
constexpr float kEyeDistance = 240.0f;
constexpr float kSparkDistance = 350.0f;
constexpr float kNearestDepth = 40.0f;

// Maps one draw linearly to offset..offset + scale, so (50, -25) gives -25..25. Each call advances
// the shared sequence, so adding or reordering calls changes what later callers get.
float RandomIn(float scale, float offset) {
  return static_cast<float>(DemoRandom()) * scale / static_cast<float>(kDemoRandomMax) + offset;
}

}  // namespace

ObjectsEffect::ObjectsEffect() : swarm(*this, 0.2f, 2.0f, 0.99f) {
  // The path's points come from the same sequence, right after the swarm's particles.
  for (Vector3& point : controlPoints) {
    point.x = RandomIn(1.0f, -0.5f);
    point.y = RandomIn(1.0f, -0.5f);
  }
}

void ObjectsEffect::Init() {
  focal = static_cast<float>(1.0 / std::tan(kHalfFieldOfView));
  Renderer& renderer = TheRenderer();
  screenWidth = renderer.Width();
  screenHeight = renderer.Height();
  aspect = static_cast<float>(screenWidth) / static_cast<float>(screenHeight);
  backgroundTexture = renderer.LoadTexture(dataArchive, "pobjetos.tga", kPictureTga24);
  particleTexture = renderer.LoadTexture(dataArchive, "pparticula.pcx", kPicturePcxInverse);
}

// Blends four neighbouring control points with weights that sum to 6, hence the final sixth. At t
// = 0 they are 1, 4, 1 and 0, so the path passes near its points, not through them. Adding the
// count before taking one off keeps the index from going negative at segment 0.
Vector3 ObjectsEffect::ZoomPathPoint(int segment, float t) const {
  const Vector3& p0 = controlPoints[(segment + kControlPointCount - 1) % kControlPointCount];
  const Vector3& p1 = controlPoints[segment % kControlPointCount];
  const Vector3& p2 = controlPoints[(segment + 1) % kControlPointCount];
  const Vector3& p3 = controlPoints[(segment + 2) % kControlPointCount];
  const float t2 = t * t;
  const float t3 = t2 * t;
  const float w0 = -t3 + 3.0f * t2 - 3.0f * t + 1.0f;
  const float w1 = 3.0f * t3 - 6.0f * t2 + 4.0f;
  const float w2 = -3.0f * t3 + 3.0f * t2 + 3.0f * t + 1.0f;
  return (p0 * w0 + p1 * w1 + p2 * w2 + p3 * t3) * 0.16666667f;
}

void ObjectsEffect::Activate() {
  centreBefore.Forget();
  swarm.ForgetHistory();
}

void ObjectsEffect::Tick() {
  // Kept before the centre changes and settled after it, so that Render has both ends to mix
  // between.
  centreBefore.Keep({zoomCentreX, zoomCentreY});
  zoomT += kZoomStep;
  if (zoomT > 1.0f) {
    // Subtracting 1 rather than resetting to 0 carries the overshoot into the next segment. A
    // segment takes about 40 ticks, the closed path about 400.
    zoomT -= 1.0f;
    zoomSegment = (zoomSegment + 1) % kControlPointCount;
  }
  const Vector3 s = ZoomPathPoint(zoomSegment, zoomT);
  zoomCentreX =
      static_cast<float>(screenWidth) * s.x * kZoomReach + static_cast<float>(screenWidth / 2);
  zoomCentreY =
      static_cast<float>(screenHeight) * s.y * kZoomReach + static_cast<float>(screenHeight / 2);

  // Each acceleration works against its spin, so the spins swing back and forth through zero. The
  // period is 2 * pi / sqrt(factor): about 1990 ticks for X and 1400 for Z.
  spinAccelX -= spinX * 0.00001f;
  spinAccelZ -= spinZ * 0.00002f;
  spinX += spinAccelX;
  spinZ += spinAccelZ;
  angleX += spinX;
  angleZ += spinZ;
  rotation = Matrix34::Multiply(Matrix34::RotationX(angleX), Matrix34::RotationZ(angleZ));

  // Needs the rotation computed just above: Update uses it to make the view positions that
  // SpriteOf projects.
  swarm.Update();
  centreBefore.Settle({zoomCentreX, zoomCentreY});
}

// Clipped to the screen. On 640 by 480 a centre of 320, 240 gives 13, 10, 627, 470; with the
// centre at x = 368 the right side stops at 639 instead of 675 and the rectangle gets narrower.
CopyRect ObjectsEffect::ZoomCopyRect(float centreX, float centreY) const {
  const int32_t dx = static_cast<int32_t>(static_cast<float>(screenWidth) * kCopyShare);
  const int32_t dy = static_cast<int32_t>(static_cast<float>(screenHeight) * kCopyShare);
  const int32_t cx = static_cast<int32_t>(centreX);
  const int32_t cy = static_cast<int32_t>(centreY);
  return {std::max(cx - dx, 0), std::max(cy - dy, 0), std::min(cx + dx, screenWidth - 1),
          std::min(cy + dy, screenHeight - 1)};
}

// The clamp matters because OnCommand can step trailAlpha from just under 1 to almost 1.1, which
// makes 280 and would wrap to 24 in a byte.
uint8_t ObjectsEffect::TrailAlphaByte() const {
  return static_cast<uint8_t>(std::clamp(static_cast<int>(trailAlpha * 255.0f), 0, 255));
}

void ObjectsEffect::Render() {
  Renderer& renderer = TheRenderer();
  IDirect3DDevice3* device = renderer.Device();
  const float alpha = centreBefore.Valid() ? FrameAlpha() : 1.0f;
  const CopyRect copy = ZoomCopyRect(Mix(centreBefore.Previous().x, zoomCentreX, alpha),
                                     Mix(centreBefore.Previous().y, zoomCentreY, alpha));
  renderer.CopyFrontToBack(copy.left, copy.top, copy.right, copy.bottom);

  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
  renderer.UnbindTexture();

  // Multiplies the copied frame by trailAlpha. Blending is still on from the swarm's drawing in
  // the previous frame.
  const float w = static_cast<float>(screenWidth);
  const float h = static_cast<float>(screenHeight);
  const D3DCOLOR dim = static_cast<D3DCOLOR>(TrailAlphaByte()) << 24;
  const float corners[6][2] = {{0, 0}, {w, 0}, {0, h}, {w, 0}, {w, h}, {0, h}};
  D3DTLVERTEX quad[6];
  for (int k = 0; k < 6; ++k) {
    quad[k] = {corners[k][0], corners[k][1], 0.99f, 1.0f, dim, 0xFF000000u, 0.0f, 0.0f};
  }
  device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
  device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  // The quad is black, so it adds nothing and leaves the copy times alpha: 0 wipes the old frames,
  // 255 keeps them undimmed.
  device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_SRCALPHA);
  device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, quad, 6, 0);

  // Adds the background picture at full strength to the dimmed copy; the swarm then sets its own
  // blending for the sprites.
  device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
  device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
  device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
  swarm.Draw();

  device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
}

void ObjectsEffect::DrawBackground() {
  const float w = static_cast<float>(screenWidth);
  const float h = static_cast<float>(screenHeight);
  // u runs from 1 at the left to 0 at the right, v from 1 at the top to 0 at the bottom.
  const float corners[6][4] = {{0, 0, 1, 1}, {w, 0, 0, 1}, {0, h, 1, 0},
                               {w, 0, 0, 1}, {w, h, 0, 0}, {0, h, 1, 0}};
  D3DTLVERTEX quad[6];
  for (int k = 0; k < 6; ++k) {
    quad[k] = {corners[k][0], corners[k][1], 0.5f,          1.0f,
               0xFFFFFFFFu,   0xFF000000u,   corners[k][2], corners[k][3]};
  }
  TheRenderer().Device()->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, quad, 6, 0);
}

ParticleSprite ObjectsEffect::SpriteOf(const SwarmParticle& particle) const {
  const int32_t halfW = screenWidth / 2;
  const int32_t halfH = screenHeight / 2;
  const float depth = particle.viewPosition.z + kEyeDistance;
  // Past this test z is at least -200, so both divisors below are positive: depth from 40 up, z +
  // kSparkDistance from 150 up.
  if (depth < kNearestDepth) return {};
  ParticleSprite sprite;
  sprite.shown = true;
  sprite.x = static_cast<int32_t>((focal * particle.viewPosition.x / (aspect * depth) + 1.0f) *
                                  static_cast<float>(halfW));
  sprite.y = static_cast<int32_t>((focal * particle.viewPosition.y / depth + 1.0f) *
                                  static_cast<float>(halfH));
  // For z = 0 and size 170 on 640 by 480, k is 1.84: 589 / 26.7 and 441 / 20 both give 22 pixels.
  // Dividing by aspect keeps the sprite square.
  const float k = focal * particle.size / (particle.viewPosition.z + kSparkDistance) + 1.0f;
  sprite.halfWidth = static_cast<int32_t>(
      static_cast<float>(static_cast<int32_t>(k * static_cast<float>(halfW))) / (aspect * 20.0f));
  sprite.halfHeight = static_cast<int32_t>(k * static_cast<float>(halfH)) / 20;
  return sprite;
}

void ObjectsEffect::DrawSprite(const SwarmParticle& particle, const ParticleSprite& sprite,
                               float brightness) {
  if (!sprite.shown) return;
  // The sprites are added to the picture, so dimming one means scaling its colour: a red of 1 at
  // brightness 0.5 becomes 127.
  auto channel = [brightness](float value) {
    return static_cast<uint32_t>(static_cast<int32_t>(value * 255.0f * brightness)) & 0xFFu;
  };
  const D3DCOLOR color = 0xFF000000u | channel(particle.red) << 16 | channel(particle.green) << 8 |
                         channel(particle.blue);
  const int32_t sx = sprite.x, sy = sprite.y, rx = sprite.halfWidth, ry = sprite.halfHeight;
  auto vertex = [&](int32_t x, int32_t y, float u, float v) {
    return D3DTLVERTEX{
        static_cast<float>(x), static_cast<float>(y), 0.1f, 1.0f, color, 0xFF000000u, u, v};
  };
  D3DTLVERTEX strip[4] = {
      vertex(sx - rx, sy + ry, 1.0f, 0.0f), vertex(sx - rx, sy - ry, 1.0f, 1.0f),
      vertex(sx + rx, sy + ry, 0.0f, 0.0f), vertex(sx + rx, sy - ry, 0.0f, 1.0f)};
  TheRenderer().Device()->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, strip, 4, 0);
}

int ObjectsEffect::OnCommand(int command) {
  switch (command & 0xFF) {
    case 128: {
      // Takes four draws, first the strength in 100..300, then the centre's z, y and x in -25..25.
      const float strength = RandomIn(200.0f, 100.0f);
      Vector3 centre;
      centre.z = RandomIn(50.0f, -25.0f);
      centre.y = RandomIn(50.0f, -25.0f);
      centre.x = RandomIn(50.0f, -25.0f);
      swarm.Explode(strength, centre);
      return 1;
    }
    case 129:
      // From the initial 0.2 the first command gives 0.6; later ones alternate between 0.1 and
      // 0.6.
      swarm.pairRepulsion = swarm.pairRepulsion < 0.3f ? 0.6f : 0.1f;
      return 1;
    case 130:
      trailAlpha = 0.0f;
      return 1;
    case 131:
      if (trailAlpha < 1.0f) trailAlpha += 0.1f;
      return 1;
    case 132:
      if (trailAlpha > 0.0f) trailAlpha = std::max(0.0f, trailAlpha - 0.1f);
      return 1;
    default:
      return 0;
  }
}
