// One line of the flag effect's falling text: a rigid rectangle of glyphs in a flat world whose
// visible square is -1..1 (y up), falling, turning, knocking into other lines and the side walls.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "effects/flag/flag_parameters.h"
#include "math/vector3.h"

// Top-left texture coordinate of a glyph's cell in the 6 x 5 font grid.
struct GlyphUV {
  float u;
  float v;
};

constexpr int kFontColumns = 6;
constexpr float kFontCellWidth = 1.0f / 6.0f;
constexpr float kFontCellHeight = 0.2f;
constexpr int kBlankGlyphCell = 29;

// 'A'..'Z' take cells 0..25; every other byte takes the blank cell.
GlyphUV GlyphCellUV(char c);

class TextLine {
 public:
  // Sets the glyphs, the count and the mass from the text; the caller places the line.
  void SetText(std::string_view text);

  void Update();
  // Tests the other line's corner against this line; when it is inside, both lines get opposite
  // impulses and step back to where they were before the last update.
  void Collide(TextLine& other, int cornerIndex);
  void ApplyImpulse(const Vector3& point, const Vector3& impulse);
  // One four-vertex strip per character; the caller binds the font and sets the blending.
  void Draw(const FlagParameters& owner) const { Draw(owner, corner); }
  // The same with the line's corners where the frame shows them.
  void Draw(const FlagParameters& owner, const Vector3 (&shownCorner)[4]) const;

  // In the line's own frame: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
  Vector3 corner[4];
  Vector3 position;
  Vector3 velocity;
  Vector3 previousPosition;
  float angle = 0.0f;
  float angularVelocity = 0.0f;
  float previousAngle = 0.0f;
  float damping = 0.8f;
  uint32_t charCount = 0;
  std::vector<GlyphUV> glyphUV;
  float mass = 0.0f;
  float height = 0.0f;
  float glyphWidth = 0.0f;
  float impulseScale = 0.012f;
  float wallStiffness = 1.0f;
  float gravity = 0.001f;
  int anchored = 0;
};
