// The GLSL of the hardware device: one program per resolved draw state. The fragment shader does
// the software device's arithmetic in integers (stage combiners, texel decoding through the same
// tables, point and linear sampling with 8-bit weights, specular, the 16-bit ordered dither), so
// the two devices differ only where interpolation rounds differently.
#pragma once

#include <string>

#include "platform/raster/span.h"

namespace gl {

// How a 16-bit target takes the colour: as GL converts it (32-bit targets), or quantised in the
// shader to the nearest level or through the ordered dither.
enum class Quantise : int { kNone, kNearest, kOrdered };

// Everything a program is built from. Two draws with equal keys share a program.
struct ProgramKey {
  int stageCount = 0;
  raster::StageCombine stages[kTextureStageCount] = {};
  raster::TexFetch fetch[kTextureStageCount] = {};  // kNone: reads opaque white
  bool secondPair[kTextureStageCount] = {};         // the stage reads the vertex's u1, v1
  bool specular = false;
  Quantise quantise = Quantise::kNone;
  // Blending done in the shader against a copy of the target (uTarget), as the software device
  // blends a 16-bit target: the stored 5-6-5 value widened, blended in 8 bits, quantised again.
  bool shaderBlend = false;
  raster::BlendFactor source = {}, dest = {};
  // Depth written by the shader, clamped to 0..1, where the context cannot clamp it itself (an ES
  // context without EXT_depth_clamp); the vertex shader then hands z over (VertexSource(true)).
  bool depthInShader = false;

  std::string Text() const;  // a unique name of the key, for the program cache
};

ProgramKey MakeProgramKey(const raster::SpanContext& context, bool specular, Quantise quantise,
                          bool shaderBlend);

std::string VertexSource(bool depthInShader);
std::string FragmentSource(const ProgramKey& key);

}  // namespace gl
