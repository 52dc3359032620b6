// The one-stage draws whose routines work on whole pixels (span_words.h), listed so that the
// tables build those routines alone and the width tests can walk them.
#pragma once

#include "platform/raster/span.h"

namespace raster {

// A one-stage draw whose colour operation and blend have routines on whole pixels
// (span_words.h): the shapes the demo draws, found by counting the pixels each resolved key drew
// over runs of every effect. Others take the routines that read the combiner and factors.
struct PixelShape {
  DepthMode depth;
  int filter;  // -1 no texture, 0 point, 1 linear
  ColorOp color;
  BlendOp blend;  // kFactors where unblended
  bool specular;
};

inline constexpr PixelShape kPixelShapes[] = {
    // Lit textured surfaces: the flag, the sky's body, the fountain's letters, the blobs, the
    // ray tracer's picture, the deformations, the scene's objects.
    {DepthMode::kLessEqualWrite, 1, ColorOp::kModulate, BlendOp::kFactors, true},
    {DepthMode::kLessEqualWrite, 1, ColorOp::kModulate, BlendOp::kFactors, false},
    {DepthMode::kAlwaysWrite, 1, ColorOp::kModulate, BlendOp::kFactors, true},
    {DepthMode::kAlwaysWrite, 1, ColorOp::kModulate, BlendOp::kFactors, false},
    // Falling text over the flag.
    {DepthMode::kOff, 1, ColorOp::kModulate, BlendOp::kAlpha, true},
    // Flares and particles added in proportion to their alpha; the fire behind the scene's walls.
    {DepthMode::kOff, 1, ColorOp::kModulate, BlendOp::kAddAlpha, true},
    {DepthMode::kOff, 1, ColorOp::kModulate, BlendOp::kAddAlpha, false},
    {DepthMode::kLessEqualTest, 1, ColorOp::kModulate, BlendOp::kAddAlpha, false},
    // The objects' background added to the trail; the deformation's second picture.
    {DepthMode::kAlwaysWrite, 1, ColorOp::kModulate, BlendOp::kAdd, false},
    {DepthMode::kAlwaysWrite, 1, ColorOp::kModulate, BlendOp::kSourceColor, false},
    // The fountain's water over what it reflects; the trail's dimming and the fades (one colour).
    {DepthMode::kLessEqualWrite, 1, ColorOp::kAdd, BlendOp::kScaleAlpha, true},
    {DepthMode::kAlwaysWrite, -1, ColorOp::kDiffuse, BlendOp::kScaleAlpha, false},
    {DepthMode::kOff, -1, ColorOp::kDiffuse, BlendOp::kScaleAlpha, false},
};

}  // namespace raster
