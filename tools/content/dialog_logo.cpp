/*
 * Paints the logo from back to front: background, title shadow, gold title, subtitle. The title is
 * first drawn on a transparent image of its own, whose alpha then serves as the mask for a
 * vertical colour gradient.
 */
#include "content/dialog_logo.h"

#include <algorithm>
#include <cmath>

namespace content {

Image DrawDialogLogo() {
  constexpr int kWidth = 179;
  constexpr int kHeight = 43;
  Image image(kWidth, kHeight);
  // Night-blue to violet, with a faint horizon glow behind the lettering.
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const float t = y / static_cast<float>(kHeight - 1);
      const float dx = (x - kWidth * 0.5f) / (kWidth * 0.5f);
      const float glow = std::exp(-dx * dx * 2.5f) * std::exp(-std::pow((t - 0.45f) * 3.0f, 2.0f));
      // The glow is at most 1, so the channels peak below 178, 84 and 200 and the casts cannot
      // overflow.
      image.At(x, y) = Rgba{static_cast<uint8_t>(18 + 70 * t + 90 * glow),
                            static_cast<uint8_t>(14 + 10 * t + 60 * glow),
                            static_cast<uint8_t>(60 + 60 * t + 80 * glow), 255};
    }
  }
  const std::string title = "ZORVAK";
  const float scale = 4.0f;
  const float x = (kWidth - TextWidth(title, scale)) / 2.0f;
  // A dark drop shadow, then the letters in warm gold with a lighter top half.
  DrawText(image, title, x + 2, 4 + 2, scale, Rgba{0, 0, 20, 180});
  Image letters(kWidth, kHeight, Rgba{0, 0, 0, 0});
  DrawText(letters, title, x, 4, scale, Rgba{255, 255, 255, 255});
  for (int py = 0; py < kHeight; ++py) {
    // Runs from 0 at row 4 to 1 at row 32, as 7 * 4 = 28. Row 18 gives 0.5, so green is 180 and
    // blue 80; the clamps hold the colour steady on rows outside the letters.
    const float t = (py - 4) / (7 * scale);
    const Rgba gold{255, static_cast<uint8_t>(std::clamp(235 - 110 * t, 90.0f, 235.0f)),
                    static_cast<uint8_t>(std::clamp(150 - 140 * t, 10.0f, 150.0f)), 255};
    for (int px = 0; px < kWidth; ++px) {
      const float coverage = letters.At(px, py).a / 255.0f;
      if (coverage > 0) image.Blend(px, py, gold, coverage);
    }
  }
  const std::string subtitle = "3D TEAM";
  DrawText(image, subtitle, (kWidth - TextWidth(subtitle, 1.0f)) / 2.0f, 34, 1.0f,
           Rgba{200, 200, 255, 255});
  return image;
}

}  // namespace content
