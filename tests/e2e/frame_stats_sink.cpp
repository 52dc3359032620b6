// Stands in for ffmpeg when a test records a video: takes the raw frames and sound the recorder
// pipes to it and, instead of encoding them, writes one line per frame to the output path:
// "<mean luma> <striped>", striped being 1 when every row of the frame is one colour while the
// rows are not all the same. The frames are measured as they come, so a whole run needs neither
// an encoder nor room on disk for its pictures.
#include <unistd.h>

#include <algorithm>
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
  int width = 0, height = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "-video_size") std::sscanf(argv[i + 1], "%dx%d", &width, &height);
  }
  if (width <= 0 || height <= 0 || argc < 2) {
    std::fprintf(stderr, "frame stats: no -video_size WxH given\n");
    return 1;
  }
  std::FILE* out = std::fopen(argv[argc - 1], "w");
  if (out == nullptr) return 1;

  // The sound arrives on fd 3 and is only drained, so the recorder never blocks on it.
  std::thread sound([] {
    std::vector<char> buffer(1 << 16);
    while (read(3, buffer.data(), buffer.size()) > 0) {
    }
  });

  const size_t rowBytes = static_cast<size_t>(width) * 3;
  std::vector<unsigned char> frame(rowBytes * static_cast<size_t>(height));
  while (ReadAll(0, frame.data(), frame.size())) {
    unsigned long long luma = 0;
    bool rowsUniform = true;
    bool rowsDiffer = false;
    for (int y = 0; y < height; ++y) {
      const unsigned char* row = frame.data() + rowBytes * static_cast<size_t>(y);
      for (int x = 0; x < width; ++x) {
        const unsigned char* p = row + 3 * x;
        luma += 299u * p[0] + 587u * p[1] + 114u * p[2];
        if (rowsUniform && !Close(p, row)) rowsUniform = false;
      }
      if (y > 0 && !Close(row, frame.data())) rowsDiffer = true;
    }
    const double mean = static_cast<double>(luma) / 1000.0 / (static_cast<double>(width) * height);
    std::fprintf(out, "%.2f %d\n", mean, rowsUniform && rowsDiffer ? 1 : 0);
  }
  std::fclose(out);
  sound.join();
  return 0;
}
