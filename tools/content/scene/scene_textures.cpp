/*
 * Paints the scene's pictures from formulas and seeded noise, with no input files. Paint runs a
 * shading function over the pixel centres, and the functions draw on Fbm, Bond and Cell for grain,
 * masonry and per-cell random values. Colours are worked out as doubles on a 0 to 255 scale and
 * become bytes only at the end. DrawSceneTextures pairs each picture with its archive name, adding
 * banded copies through Shaded for the moving objects, while DrawFireSprite paints its own pixels
 * because it needs varying alpha.
 */
#include "content/scene/scene_textures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "content/noise.h"
#include "content/scene/set_parts.h"

namespace content::scene {
namespace {

constexpr int kSize = 256;
constexpr double kPi = 3.14159265358979323846;

// All the noise goes through this one hash, so the pictures come out the same on every run, and
// changing a constant here changes all the patterns at once.
constexpr noise::LatticeHash kHash{true, 0x8DA6B343u, 0xD8163841u, 0xCB1AB31Fu,
                                   13,   0x5BD1E995u, 15};

double Cell(int x, int y, uint32_t seed) { return noise::Unit<double>(kHash(x, y, seed)); }

// Value noise that repeats every `period` lattice cells, so textures tile without seams.
double Noise(double x, double y, int period, uint32_t seed) {
  return noise::ValueNoise(x, y, seed, kHash, period, period, noise::Blend::kWeights);
}

// Fractal noise over the whole tile: u, v in [0, 1), repeating every basePeriod cells.
double Fbm(double u, double v, int basePeriod, uint32_t seed, int octaves = 5) {
  return noise::Fbm(u * basePeriod, v * basePeriod, seed,
                    noise::FbmShape<double>{.hash = kHash,
                                            .octaves = octaves,
                                            .periodX = basePeriod,
                                            .periodY = basePeriod,
                                            .normalise = true,
                                            .blend = noise::Blend::kWeights});
}

double Smooth(double e0, double e1, double x) { return noise::Smoothstep(e0, e1, x); }

// Shading formulas may run past either end of the range, so the value is clamped before the cast;
// without that, 260 would wrap to 4.
uint8_t Byte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Samples at pixel centres, so u and v stay strictly between 0 and 1: at width 256 the first u is
// 0.5 / 256. The shade function must set r, g and b on every path, since they arrive
// uninitialised.
template <typename Shade>
Image Paint(int width, int height, Shade shade) {
  Image image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double r, g, b;
      shade((x + 0.5) / width, (y + 0.5) / height, r, g, b);
      image.At(x, y) = {Byte(r), Byte(g), Byte(b), 255};
    }
  }
  return image;
}

// Blocks in running bond: rows of `rows`, `cols` blocks each, mortar of width `mortar` (0..1 of
// a block's height). Returns the mortar mask and the block's own random value.
double Bond(double u, double v, int cols, int rows, double mortar, double& blockValue,
            uint32_t seed) {
  const double row = v * rows;
  const int ri = static_cast<int>(std::floor(row));
  // Odd rows slide by half a block. The row count has to be even for the bond to continue across
  // the top and bottom edges, as 8 and 16 do.
  const double shift = (ri % 2) * 0.5;
  const double col = u * cols + shift;
  const int ci = static_cast<int>(std::floor(col));
  // The column wraps so that a block cut by the picture's side keeps one value: with 4 columns, an
  // odd row at u = 0.9 gives col 4.1, and block 4 becomes block 0, the same one that starts at the
  // left edge.
  blockValue = Cell(((ci % cols) + cols) % cols, ri, seed);
  const double fx = col - ci, fy = row - ri;
  // Distance to the nearest joint, with the sideways part rescaled by the block's proportions. The
  // mask is 1 up to half of `mortar` and fades to 0 at `mortar`: for 0.1, solid to 0.05 and gone
  // by 0.1.
  const double edge = std::min(std::min(fx, 1 - fx) * rows / cols * 2.0, std::min(fy, 1 - fy));
  return 1 - Smooth(mortar * 0.5, mortar, edge);
}

Image Stone() {
  return Paint(kSize, kSize, [](double u, double v, double& r, double& g, double& b) {
    double block;
    // Noise varies the mortar width from place to place, so the joints look hand-laid rather than
    // ruled.
    const double mortar = Bond(u, v, 4, 8, 0.09 + 0.04 * Fbm(u, v, 8, 3), block, 11);
    const double grain = Fbm(u, v, 8, 21);
    const double tone = 0.8 + 0.25 * block + 0.35 * (grain - 0.5);
    r = 150 * tone;
    g = 138 * tone;
    b = 120 * tone;
    const double m = 70 + 20 * grain;
    // Blends toward the mortar colour by the mask: 0 keeps the stone, 1 replaces it. The other
    // masonry pictures mix their joints the same way.
    r += (m - r) * mortar;
    g += (m - 5 - g) * mortar;
    b += (m - 12 - b) * mortar;
  });
}

Image Flagstones() {
  return Paint(kSize, kSize, [](double u, double v, double& r, double& g, double& b) {
    const double x = u * 2, y = v * 2;
    const double fx = x - std::floor(x), fy = y - std::floor(y);
    const double joint =
        1 - Smooth(0.01, 0.03, std::min(std::min(fx, 1 - fx), std::min(fy, 1 - fy)));
    // Two by two slabs; u and v stay below 1, so the cell numbers are only 0 or 1 and need no
    // wrapping.
    const double tile = Cell(static_cast<int>(x), static_cast<int>(y), 5);
    const double n = Fbm(u, v, 6, 40);
    // Cracks follow the line where the noise crosses 0.5: the mask is 1 on the crossing and gone
    // once the noise is 0.015 away from it.
    const double crack = 1 - Smooth(0.0, 0.015, std::fabs(Fbm(u, v, 4, 77, 4) - 0.5));
    const double tone = 0.75 + 0.2 * tile + 0.4 * (n - 0.5) - 0.25 * crack;
    r = 135 * tone;
    g = 128 * tone;
    b = 118 * tone;
    r += (50 - r) * joint;
    g += (46 - g) * joint;
    b += (42 - b) * joint;
  });
}

Image Bricks() {
  return Paint(kSize, kSize, [](double u, double v, double& r, double& g, double& b) {
    double block;
    // Four columns by sixteen rows in a square picture make each brick four times as wide as it is
    // high.
    const double mortar = Bond(u, v, 4, 16, 0.16, block, 8);
    const double n = Fbm(u, v, 16, 9, 4);
    const double tone = 0.75 + 0.3 * block + 0.3 * (n - 0.5);
    r = 150 * tone;
    g = 84 * tone;
    b = 60 * tone;
    r += (92 - r) * mortar;
    g += (86 - g) * mortar;
    b += (78 - b) * mortar;
  });
}

Image Marble() {
  return Paint(kSize, kSize, [](double u, double v, double& r, double& g, double& b) {
    const double turbulence = Fbm(u, v, 4, 13);
    // The whole-number factors on u and v let the veins meet at the edges. The 0.3 power lifts
    // most values toward 1, leaving thin dark lines where the sine crosses zero: 0.1 already
    // becomes about 0.5.
    const double vein = std::pow(std::fabs(std::sin(2 * kPi * (2 * u + v + 3 * turbulence))), 0.3);
    const double tone = 0.65 + 0.35 * vein + 0.1 * (Fbm(u, v, 16, 2, 3) - 0.5);
    r = 215 * tone;
    g = 208 * tone;
    b = 196 * tone;
  });
}

Image Wood() {
  return Paint(kSize, kSize, [](double u, double v, double& r, double& g, double& b) {
    const double warp = Fbm(u, v, 4, 31);
    // Eight whole rings down the picture, so the pattern closes at the edge; a fractional count
    // would show a seam.
    const double ring = 0.5 + 0.5 * std::sin(2 * kPi * (8 * v + 3 * warp));
    const double fibre = Fbm(u, v * 0.0 + v, 32, 5, 3);
    const double tone = 0.7 + 0.2 * ring + 0.2 * (fibre - 0.5);
    r = 130 * tone;
    g = 82 * tone;
    b = 44 * tone;
  });
}

Image Soot() {
  return Paint(kSize, kSize, [](double u, double v, double& r, double& g, double& b) {
    double block;
    // Same columns, rows and seed as Stone, so each sooty block has the same random value as the
    // stone block at its place.
    const double mortar = Bond(u, v, 4, 8, 0.1, block, 11);
    const double n = Fbm(u, v, 8, 55);
    const double tone = 0.6 + 0.8 * n * n + 0.1 * block - 0.2 * mortar;
    r = 48 * tone;
    g = 42 * tone;
    b = 38 * tone;
  });
}

Image Embers() {
  return Paint(kSize, kSize, [](double u, double v, double& r, double& g, double& b) {
    const double n = Fbm(u, v, 8, 66);
    const double glow = Smooth(0.35, 0.75, n);
    const double cinder = Fbm(u, v, 32, 70, 3);
    // Red rises with glow, green with its square and blue with its cube, so embers pass from dark
    // red through orange to pale yellow. At glow 0.5, red is 147.5 while blue is only 11.
    r = 40 + 215 * glow;
    g = 12 + 150 * glow * glow + 20 * cinder * glow;
    b = 6 + 40 * glow * glow * glow;
  });
}

Image Iron() {
  return Paint(kSize, kSize, [](double u, double v, double& r, double& g, double& b) {
    const double n = Fbm(u, v, 8, 90);
    const double rust = Smooth(0.55, 0.75, Fbm(u, v, 4, 91));
    // Offsets from the centre of each cell in a 4 by 4 grid, which puts one rivet in the middle of
    // every cell. A cell is 64 pixels, so a rivet is solid to about 3 pixels and gone by 6.
    const double fx = u * 4 - std::floor(u * 4) - 0.5, fy = v * 4 - std::floor(v * 4) - 0.5;
    const double rivet = 1 - Smooth(0.05, 0.09, std::hypot(fx, fy));
    const double tone = 0.7 + 0.4 * n + 0.5 * rivet;
    r = 60 * tone + 70 * rust;
    g = 62 * tone + 30 * rust;
    b = 68 * tone + 8 * rust;
  });
}

Image Gold() {
  return Paint(kSize, kSize, [](double u, double v, double& r, double& g, double& b) {
    const double n = Fbm(u, v, 8, 120);
    const double shine = 0.5 + 0.5 * std::sin(2 * kPi * (u + 0.3 * n)) * std::sin(2 * kPi * v);
    const double tone = 0.55 + 0.35 * shine + 0.2 * n;
    r = 235 * tone;
    g = 180 * tone;
    b = 70 * tone;
  });
}

Image Ghost() {
  return Paint(kSize, kSize, [](double u, double v, double& r, double& g, double& b) {
    const double n = Fbm(u, v, 4, 130);
    const double wisp = 0.5 + 0.5 * std::sin(2 * kPi * (3 * v + 2 * n));
    r = 150 + 60 * wisp;
    g = 185 + 50 * wisp;
    b = 215 + 40 * wisp;
  });
}

Image Banner() {
  // A deep red cloth with a gold border and a gold tower, the top of the cloth at v = 0.
  Image image = Paint(128, 256, [](double u, double v, double& r, double& g, double& b) {
    const double weave = 0.94 + 0.06 * std::sin(u * 128 * 0.8) * std::sin(v * 256 * 0.8);
    const double n = Fbm(u, v, 4, 140, 3);
    r = 140 * weave * (0.9 + 0.2 * n);
    g = 18 * weave;
    b = 26 * weave;
    const double border = std::min(std::min(u, 1 - u) * 2, std::min(v, 1 - v));
    // The gold stripe is full from 0.05 to 0.07 of the border distance, which leaves a rim of red
    // cloth outside it.
    const double band = Smooth(0.04, 0.05, border) * (1 - Smooth(0.07, 0.08, border));
    // The tower: a body, three merlons and a gate.
    const double x = (u - 0.5) * 2, y = v;
    const bool body = std::fabs(x) < 0.42 && y > 0.35 && y < 0.8;
    // The fmod picks x from -0.5 to -0.3, -0.1 to 0.1 and 0.3 to 0.5, the three merlons; the test
    // on |x| keeps its argument positive.
    const bool merlon =
        y > 0.27 && y <= 0.35 && std::fabs(x) < 0.5 && std::fmod(x + 0.5, 0.4) < 0.2;
    const bool gate =
        std::fabs(x) < 0.14 && y > 0.62 && y < 0.8 && (y > 0.66 || std::hypot(x, y - 0.66) < 0.14);
    const double gold = std::max(band, (body || merlon) && !gate ? 1.0 : 0.0);
    r += (225 - r) * gold;
    g += (170 - g) * gold;
    b += (60 - b) * gold;
  });
  return image;
}

Image StainedGlass() {
  return Paint(kSize, kSize, [](double u, double v, double& r, double& g, double& b) {
    // Cells of coloured glass between dark lead lines, brightest in the middle.
    const double x = u * 6, y = v * 6;
    // Larger than any distance the search below can meet, so the first cell always replaces it.
    double best = 9, second = 9;
    int bi = 0, bj = 0;
    for (int j = -1; j <= 1; ++j) {
      for (int i = -1; i <= 1; ++i) {
        const int ci = static_cast<int>(std::floor(x)) + i,
                  cj = static_cast<int>(std::floor(y)) + j;
        // The random values come from the wrapped cell but the position from the unwrapped one,
        // which makes the glass tile: at x = 5.9 the neighbour 6 borrows cell 0's values yet sits
        // between 6.2 and 6.8.
        const int wi = ((ci % 6) + 6) % 6, wj = ((cj % 6) + 6) % 6;
        const double px = ci + 0.2 + 0.6 * Cell(wi, wj, 201),
                     py = cj + 0.2 + 0.6 * Cell(wi, wj, 202);
        const double d = std::hypot(x - px, y - py);
        if (d < best) {
          second = best;
          best = d;
          bi = wi;
          bj = wj;
        } else if (d < second) {
          second = d;
        }
      }
    }
    // The two nearest distances are equal on the border between two panes, so a small difference
    // marks the lead.
    const double lead = 1 - Smooth(0.04, 0.09, second - best);
    const double hue = Cell(bi, bj, 203);
    const double light = 0.75 + 0.25 * Fbm(u, v, 8, 204, 3);
    const double palette[4][3] = {{60, 90, 220}, {210, 40, 40}, {230, 190, 60}, {50, 160, 90}};
    // A hue of 0.6 picks entry 2, the yellow; the remainder keeps the index in range should hue
    // reach 1.
    const double* c = palette[static_cast<int>(hue * 4) % 4];
    r = c[0] * light * (1 - lead) + 20 * lead;
    g = c[1] * light * (1 - lead) + 18 * lead;
    b = c[2] * light * (1 - lead) + 16 * lead;
  });
}

// The torch's stick, u round it and v down it from the flame: a head of pitch-soaked rags with
// embers in its folds, an iron band, then wood whose grain runs along the stick. The flame above
// is its only light, so the picture is brightest at the head and the wood darkens toward the hand.
Image Torch() {
  return Paint(64, 256, [](double u, double v, double& r, double& g, double& b) {
    // The limits 0.22 and 0.285 match the v values in the profile of AddTorchStick, where the head
    // ends and the iron band gives way to the thinner wood. Change them together, or the painted
    // parts slide off the modelled ones.
    if (v < 0.22) {
      const double folds = Fbm(u, v * 0.25, 4, 160, 4);
      const double ember = Smooth(0.55, 0.8, Fbm(u, v * 0.5, 8, 161, 3)) * (1 - v / 0.3);
      const double heat = 1 - v / 0.22;
      r = 48 + 40 * folds + 200 * ember + 60 * heat;
      g = 30 + 22 * folds + 95 * ember * ember + 25 * heat;
      b = 20 + 12 * folds + 20 * ember * ember * ember;
      return;
    }
    if (v < 0.285) {
      const double n = Fbm(u, v, 8, 162, 3);
      // Half a sine wave over the band's height: 0.5 at both edges and 1 in the middle, which
      // makes the iron look rounded.
      const double sheen = 0.5 + 0.5 * std::sin(2 * kPi * (v - 0.22) / 0.065 * 0.5);
      r = 70 + 30 * n + 70 * sheen;
      g = 58 + 26 * n + 40 * sheen;
      b = 50 + 22 * n + 18 * sheen;
      return;
    }
    const double grain = Fbm(u * 4, v * 0.25, 8, 163, 4);
    const double streak = 0.5 + 0.5 * std::sin(2 * kPi * (8 * u + 1.5 * grain));
    // Light is full at the top of the wood and falls to about 0.36 at the far end, never below
    // 0.3.
    const double light = 0.3 + 0.7 * std::exp(-3.5 * (v - 0.285));
    const double tone = (0.7 + 0.25 * streak + 0.3 * (grain - 0.5)) * light;
    r = 120 * tone;
    g = 72 * tone;
    b = 38 * tone;
  });
}

// A picture in kShadeBands horizontal bands, each the whole picture squeezed to the band's height
// and darkened to the band's light.
Image Shaded(const Image& picture) {
  Image out(picture.Width(), picture.Height());
  // The band count must divide the picture's height exactly, or the last rows would land in a band
  // beyond the brightest.
  const int bandHeight = picture.Height() / kShadeBands;
  for (int y = 0; y < picture.Height(); ++y) {
    const int band = y / bandHeight;
    // Takes every kShadeBands-th source row, so each band holds the full height of the picture.
    // With 8 bands of 32 rows, for instance, row 33 is in band 1 and reads source row 8.
    const int from = (y % bandHeight) * kShadeBands;
    const double light = ShadeOfBand(band);
    for (int x = 0; x < picture.Width(); ++x) {
      const Rgba& p = picture.At(x, from);
      out.At(x, y) = {Byte(p.r * light), Byte(p.g * light), Byte(p.b * light), 255};
    }
  }
  return out;
}

}  // namespace

// Linear from 0.22 in band 0 to 1 in the last. ShadeMovingObject inverts this straight line to
// choose a band from a face's light, so a curve here would make it pick the wrong ones.
double ShadeOfBand(int band) { return 0.22 + 0.78 * band / (kShadeBands - 1.0); }

std::vector<NamedPicture> DrawSceneTextures() {
  std::vector<NamedPicture> pictures;
  pictures.push_back({"stone.tga", Stone()});
  pictures.push_back({"losas.tga", Flagstones()});
  pictures.push_back({"ladrillo.tga", Bricks()});
  pictures.push_back({"marmol.tga", Marble()});
  pictures.push_back({"madera.tga", Wood()});
  pictures.push_back({"hollin.tga", Soot()});
  pictures.push_back({"brasas.tga", Embers()});
  pictures.push_back({"hierro.tga", Iron()});
  pictures.push_back({"oro.tga", Gold()});
  pictures.push_back({"fantasma.tga", Ghost()});
  pictures.push_back({"estandarte.tga", Banner()});
  pictures.push_back({"vidriera.tga", StainedGlass()});
  // The shaded copies paint their picture again; fixed seeds make it identical to the plain one
  // above.
  pictures.push_back({"hierrosombra.tga", Shaded(Iron())});
  pictures.push_back({"orosombra.tga", Shaded(Gold())});
  pictures.push_back({"fantasmasombra.tga", Shaded(Ghost())});
  pictures.push_back({"antorcha.tga", Torch()});
  return pictures;
}

Image DrawFireSprite() {
  constexpr int kFire = 64;
  Image image(kFire, kFire, {0, 0, 0, 0});
  for (int y = 0; y < kFire; ++y) {
    for (int x = 0; x < kFire; ++x) {
      const double u = (x + 0.5) / kFire - 0.5, v = (y + 0.5) / kFire - 0.5;
      // A soft, faint blob, a little taller than wide and licked by noise at its rim: many of
      // them overlap in a flame, so only its heart saturates.
      const double rim = 0.85 + 0.3 * Noise((u + 0.5) * 6, (v + 0.5) * 6, 6, 300);
      // Distance from the centre, scaled so that 1 falls on the noisy rim; the unequal factors on
      // u and v make the puff taller than wide.
      const double d = std::hypot(u * 1.1, v * 0.9) * 2 / rim;
      // The exponential gives the soft falloff, and the clamp brings alpha to exactly 0 at the
      // rim, fading over the last quarter. Halfway out, at d = 0.5, alpha is about 24 of its peak
      // 85.
      const double a = std::exp(-5.0 * d * d) * std::clamp((1 - d) * 4, 0.0, 1.0);
      const double core = std::exp(-12.0 * d * d);
      // Orange, whitening at the heart; the fire's own colours tint it further.
      image.At(x, y) = {Byte(150 + 70 * core), Byte(72 + 70 * core), Byte(24 + 50 * core),
                        Byte(85 * a)};
    }
  }
  return image;
}

}  // namespace content::scene
