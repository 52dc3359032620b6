// Stands in for ffmpeg when a test records a video: takes the raw frames and sound the recorder
// pipes to it and, instead of encoding them, writes one line per frame to the output path:
// "<mean luma> <striped> <change>", striped being 1 when every row of the frame is one colour
// while the rows are not all the same, and change the mean difference in luma from the frame
// before over a coarse grid of 16 x 12 block means (a picture that scrolls or turns changes
// little there; one that jumps to something unrelated changes a lot). Beside it, in the output
// path with ".sound" added, the loudest sample of each tenth of a second of the sound. The frames
// are measured as they come, so a whole run needs neither an encoder nor room on disk.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Channels this close count as one colour (the recorder's frames are exact, but a widened row
// keeps the dither of the pixel it came from).
constexpr int kSameColour = 6;

bool ReadAll(int fd, unsigned char* out, size_t bytes) {
  size_t got = 0;
  while (got < bytes) {
    const ssize_t n = read(fd, out + got, bytes - got);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

bool Close(const unsigned char* a, const unsigned char* b) {
  return std::abs(a[0] - b[0]) <= kSameColour && std::abs(a[1] - b[1]) <= kSameColour &&
         std::abs(a[2] - b[2]) <= kSameColour;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 0, height = 0, rate = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "-video_size") std::sscanf(argv[i + 1], "%dx%d", &width, &height);
    if (std::string(argv[i]) == "-ar") rate = std::atoi(argv[i + 1]);
  }
  if (width <= 0 || height <= 0 || argc < 2) {
    std::fprintf(stderr, "frame stats: no -video_size WxH given\n");
    return 1;
  }
  std::FILE* out = std::fopen(argv[argc - 1], "w");
  if (out == nullptr) return 1;

  // The sound arrives on fd 3 as 16-bit stereo; it is read as it comes, so the recorder never
  // blocks on it.
  const std::string soundPath = std::string(argv[argc - 1]) + ".sound";
  std::thread sound([rate, soundPath] {
    std::FILE* peaks = std::fopen(soundPath.c_str(), "w");
    const size_t tenth = static_cast<size_t>(std::max(rate, 10) / 10);
    std::vector<int16_t> buffer(1 << 15);
    size_t inTenth = 0;
    int peak = 0;
    ssize_t n;
    // A sample split between two reads is lost: the peaks are a measure, not the sound.
    while ((n = read(3, buffer.data(), buffer.size() * sizeof(int16_t))) > 0) {
      for (size_t i = 0; i + 1 < static_cast<size_t>(n) / sizeof(int16_t); i += 2) {
        peak = std::max({peak, std::abs(static_cast<int>(buffer[i])),
                         std::abs(static_cast<int>(buffer[i + 1]))});
        if (++inTenth == tenth) {
          if (peaks != nullptr) std::fprintf(peaks, "%d\n", peak);
          inTenth = 0;
          peak = 0;
        }
      }
    }
    if (peaks != nullptr) std::fclose(peaks);
  });

  const size_t rowBytes = static_cast<size_t>(width) * 3;
  std::vector<unsigned char> frame(rowBytes * static_cast<size_t>(height));
  constexpr int kGridW = 16, kGridH = 12;
  std::vector<double> grid(kGridW * kGridH), previousGrid;
  std::vector<int> gridCount(kGridW * kGridH, 0);
  // The grid column of every pixel column, worked out once.
  std::vector<int> column(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) column[static_cast<size_t>(x)] = x * kGridW / width;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) ++gridCount[(y * kGridH / height) * kGridW + column[x]];
  }
  while (ReadAll(0, frame.data(), frame.size())) {
    std::fill(grid.begin(), grid.end(), 0.0);
    unsigned long long luma = 0;
    bool rowsUniform = true;
    bool rowsDiffer = false;
    for (int y = 0; y < height; ++y) {
      const unsigned char* row = frame.data() + rowBytes * static_cast<size_t>(y);
      double* gridRow = grid.data() + (y * kGridH / height) * kGridW;
      for (int x = 0; x < width; ++x) {
        const unsigned char* p = row + 3 * x;
        const unsigned pixelLuma = 299u * p[0] + 587u * p[1] + 114u * p[2];
        luma += pixelLuma;
        gridRow[column[x]] += pixelLuma;
        if (rowsUniform && !Close(p, row)) rowsUniform = false;
      }
      if (y > 0 && !Close(row, frame.data())) rowsDiffer = true;
    }
    const double mean = static_cast<double>(luma) / 1000.0 / (static_cast<double>(width) * height);
    for (size_t i = 0; i < grid.size(); ++i) grid[i] /= 1000.0 * gridCount[i];
    double change = 0.0;
    if (!previousGrid.empty()) {
      for (size_t i = 0; i < grid.size(); ++i) change += std::fabs(grid[i] - previousGrid[i]);
      change /= static_cast<double>(grid.size());
    }
    previousGrid = grid;
    std::fprintf(out, "%.2f %d %.3f\n", mean, rowsUniform && rowsDiffer ? 1 : 0, change);
  }
  std::fclose(out);
  sound.join();
  return 0;
}
