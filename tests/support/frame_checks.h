// Measures of recorded frames for the tests that check a run shows a moving picture.
#pragma once

#include <cstdlib>
#include <vector>

#include "platform/capture/png_file.h"

namespace testsupport {

// Mean absolute channel difference between two frames of the same size.
inline double MeanDifference(const platform::capture::RgbImage& a,
                             const platform::capture::RgbImage& b) {
  double sum = 0.0;
  for (size_t k = 0; k < a.rgb.size() && k < b.rgb.size(); ++k) {
    sum += std::abs(static_cast<int>(a.rgb[k]) - static_cast<int>(b.rgb[k]));
  }
  return a.rgb.empty() ? 0.0 : sum / static_cast<double>(a.rgb.size());
}

// How many distinct colours, at 4 bits per channel, the frame shows.
inline size_t ColourCount(const platform::capture::RgbImage& image) {
  std::vector<bool> seen(4096, false);
  size_t count = 0;
  for (size_t k = 0; k + 2 < image.rgb.size(); k += 3) {
    const int key = (image.rgb[k] >> 4) << 8 | (image.rgb[k + 1] >> 4) << 4 | image.rgb[k + 2] >> 4;
    if (!seen[key]) {
      seen[key] = true;
      ++count;
    }
  }
  return count;
}

}  // namespace testsupport
