/*
 * Treats a line of text as a flat, turning box and draws it letter by letter. Update moves the box
 * and rebuilds its four corners; Collide and ApplyImpulse then change speeds and position, which
 * reaches the corners only at the next Update. The corner order, clockwise from the top left, is
 * shared by Update, Collide and Draw.
 */
#include "effects/flag/text_line.h"

#include <algorithm>
#include <cmath>

#include "math/fast_sqrt.h"
#include "render/renderer.h"

namespace {

// Pulls texture coordinates half a texel (of a 255-texel span) inside the cell, so filtering never
// reaches the neighbouring glyph.
constexpr float kCellInset = 0.0019607844f;
constexpr float kCollisionRetreat = 0.8f;
constexpr float kAnchoredGravityShare = 0.2f;

}  // namespace

GlyphUV GlyphCellUV(char c) {
  // Only capitals have cells of their own; lower case, digits and punctuation all show the blank
  // one.
  const int cell = (c >= 'A' && c <= 'Z') ? c - 'A' : kBlankGlyphCell;
  return {static_cast<float>(cell % kFontColumns) / static_cast<float>(kFontColumns),
          static_cast<float>(cell / kFontColumns) * kFontCellHeight};
}

void TextLine::SetText(std::string_view text) {
  charCount = static_cast<uint32_t>(text.size());
  glyphUV.clear();
  glyphUV.reserve(text.size());
  for (char c : text) glyphUV.push_back(GlyphCellUV(c));
  mass = static_cast<float>(charCount) * height * glyphWidth;
}

void TextLine::Update() {
  if (anchored == 0) {
    velocity.y -= gravity;
    angle += angularVelocity;
    angularVelocity *= damping;
  } else {
    velocity.y -= gravity * kAnchoredGravityShare;
  }
  previousPosition = position;
  previousAngle = angle;
  position += velocity;
  // Damping bounds the fall: with gravity 0.001 and damping 0.8 the move per tick settles at 0.001
  // / 0.2 = 0.005, and an anchored line's at 0.001.
  velocity *= damping;

  const float halfLength = static_cast<float>(charCount) * glyphWidth * 0.5f;
  const float halfHeight = height * 0.5f;
  const Vector3 local[4] = {{-halfLength, halfHeight, 0.0f},
                            {halfLength, halfHeight, 0.0f},
                            {halfLength, -halfHeight, 0.0f},
                            {-halfLength, -halfHeight, 0.0f}};
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  for (int k = 0; k < 4; ++k) {
    corner[k] =
        Vector3{local[k].x * c - local[k].y * s, local[k].x * s + local[k].y * c, local[k].z} +
        position;
  }
}

void TextLine::Collide(TextLine& other, int cornerIndex) {
  const Vector3 point = other.corner[cornerIndex];
  float best = 10.0f;
  Vector3 bestEdge;
  for (int e = 0; e < 4; ++e) {
    // Each edge points inward from the side it starts on, so a negative dot puts the point beyond
    // that side. The smallest dot picks the push: in a box 2 wide and 0.2 high, a point 0.05 below
    // the middle of the top gives 0.01 for the downward edge, 0.03 for the upward one and 2 for
    // the others.
    const Vector3 edge = corner[(e + 1) % 4] - corner[e];
    const float dot = Vector3::Dot(edge, point - corner[e]);
    if (dot < 0.0f) return;  // outside this line; a point on an edge still counts as inside
    if (dot < best) {
      best = dot;
      bestEdge = edge;
    }
  }

  // Two massless (empty) lines have no share of an impulse to give each other.
  const float total = mass + other.mass;
  if (total > 0.0f) {
    const Vector3 normal = bestEdge * FastInvSqrt(bestEdge.LengthSquared());
    // Each line takes the other's share of the mass: with 0.3 against 0.1, the heavy one gets 0.25
    // of its impulseScale and the light one 0.75. Depth of overlap plays no part.
    ApplyImpulse(point, normal * (other.mass / total) * impulseScale);
    other.ApplyImpulse(point, normal * (mass / total) * other.impulseScale * -1.0f);
  }

  // Both lines give up this tick's move, even when no impulse was exchanged.
  other.position = other.previousPosition;
  other.velocity *= kCollisionRetreat;
  other.angularVelocity *= kCollisionRetreat;
  other.angle = other.previousAngle;
  position = previousPosition;
  angle = previousAngle;
  velocity *= kCollisionRetreat;
  angularVelocity *= kCollisionRetreat;
}

void TextLine::ApplyImpulse(const Vector3& point, const Vector3& impulse) {
  // Spin is the cross product of r and the impulse over r squared: 0.01 upwards at 0.5 to the
  // right adds 0.005 / 0.25 = 0.02. An anchored line stores it too, but Update never turns that
  // line.
  const Vector3 r = point - position;
  const float r2 = r.LengthSquared();
  // Pushes through the centre only move the line; they cannot turn it.
  const float spin =
      (r2 >= -0.001f && r2 <= 0.001f) ? 0.0f : (impulse.y * r.x - r.y * impulse.x) / r2;
  velocity += impulse;
  angularVelocity += spin;
}

void TextLine::Draw(const FlagParameters& owner, const Vector3 (&corner)[4]) const {
  if (charCount == 0) return;
  IDirect3DDevice3* device = TheRenderer().Device();
  const float w = static_cast<float>(owner.screenWidth);
  const float h = static_cast<float>(owner.screenHeight);
  const float halfW = static_cast<float>(owner.screenWidth / 2);
  const float halfH = static_cast<float>(owner.screenHeight / 2);
  // The letters fall in the middle 4:3 of a wider frame, so they keep their shape; in a 4:3
  // frame that is the whole width and the sides' margin is 0.
  const float textHalfW = std::min(halfW, static_cast<float>(owner.screenHeight * 4 / 3 / 2));
  // At 1920 x 1080 the text area is 1440 wide: right is 1680, and x = -1 lands at 240.
  const float right = w - (halfW - textHalfW);
  auto toScreen = [&](const Vector3& p, float u, float v) {
    D3DTLVERTEX vertex{};
    vertex.sx = right - (1.0f - p.x) * textHalfW;
    vertex.sy = h - (p.y + 1.0f) * halfH;
    vertex.sz = 0.5f;
    vertex.rhw = 1.0f;
    vertex.color = 0xFFFFFFFFu;
    vertex.specular = 0xFF000000u;
    vertex.tu = u;
    vertex.tv = v;
    return vertex;
  };
  const Vector3 topEdge = corner[1] - corner[0];
  const Vector3 bottomEdge = corner[2] - corner[3];
  for (uint32_t c = 0; c < charCount; ++c) {
    // Neighbouring letters share their cut points, so they join without gaps; letter 1 of 4 spans
    // 0.25 to 0.5.
    const float t0 = static_cast<float>(c) / static_cast<float>(charCount);
    const float t1 = static_cast<float>(c + 1) / static_cast<float>(charCount);
    const GlyphUV& uv = glyphUV[c];
    // This order runs counter-clockwise on screen, so the letters survive the D3DCULL_CW that
    // FlagEffect::Render sets.
    D3DTLVERTEX quad[4] = {
        toScreen(corner[0] + topEdge * t0, uv.u + kCellInset, uv.v + kCellInset),
        toScreen(corner[3] + bottomEdge * t0, uv.u + kCellInset,
                 uv.v + kFontCellHeight - kCellInset),
        toScreen(corner[0] + topEdge * t1, uv.u + kFontCellWidth - kCellInset, uv.v + kCellInset),
        toScreen(corner[3] + bottomEdge * t1, uv.u + kFontCellWidth - kCellInset,
                 uv.v + kFontCellHeight - kCellInset),
    };
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, quad, 4, 0);
  }
}
