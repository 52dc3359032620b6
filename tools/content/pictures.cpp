// The pictures of the start-up: the logo and the label of the loading screen.
#include "content/pictures.h"

#include <algorithm>
#include <cmath>

#include "content/image.h"

namespace content {
namespace {

// The loading screen maps u from 1 on the left to 0 on the right, so the logo is stored mirrored
// to read the right way round on screen.
Image DrawLoadingLogo() {
  constexpr int kSize = 256;
  Image image(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float dx = (x - kSize * 0.5f) / (kSize * 0.5f);
      const float dy = (y - kSize * 0.5f) / (kSize * 0.5f);
      const float r = std::sqrt(dx * dx + dy * dy);
      const float ring = std::exp(-std::pow((r - 0.78f) * 14.0f, 2.0f));
      const float core = std::max(0.0f, 1.0f - r) * 0.6f;
      image.At(x, y) =
          Rgba{static_cast<uint8_t>(std::min(255.0f, 20 + 120 * core + 200 * ring)),
               static_cast<uint8_t>(std::min(255.0f, 12 + 60 * core + 150 * ring)),
               static_cast<uint8_t>(std::min(255.0f, 40 + 160 * core + 90 * ring)), 255};
    }
  }
  Image letters(kSize, kSize, Rgba{0, 0, 0, 0});
  const std::string title = "ZORVAK";
  const float scale = 6.0f;
  DrawText(letters, title, (kSize - TextWidth(title, scale)) / 2.0f, 88, scale,
           Rgba{255, 230, 140, 255});
  const std::string subtitle = "3D";
  DrawText(letters, subtitle, (kSize - TextWidth(subtitle, 5.0f)) / 2.0f, 146, 5.0f,
           Rgba{160, 220, 255, 255});
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const Rgba& c = letters.At(kSize - 1 - x, y);
      if (c.a != 0) image.Blend(x, y, Rgba{c.r, c.g, c.b, 255}, c.a / 255.0f);
    }
  }
  return image;
}

Image DrawLoadingLabel() {
  Image image(128, 32, Rgba{0, 0, 0, 255});
  const std::string label = "LOADING";
  const float scale = 2.0f;
  DrawText(image, label, (128 - TextWidth(label, scale)) / 2.0f, 9, scale,
           Rgba{230, 230, 240, 255});
  return image;
}

}  // namespace

void AddPictures(ArchiveWriter& archive) {
  archive.Add("zorvak3d.tga", EncodeTga24(DrawLoadingLogo()));
  archive.Add("loading.tga", EncodeTga24(DrawLoadingLabel()));
}

}  // namespace content
