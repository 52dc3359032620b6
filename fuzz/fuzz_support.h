// What the fuzz targets share: an archive of one entry holding the input, the input as a file of
// its own for the readers that take a path, standard error held quiet while a reader reports, and
// the content builder's archive with a small headless device for the targets that draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "archive/data_archive.h"
#include "render/renderer.h"
#include "sequencing/effect.h"

namespace fuzz {

// An archive whose only entry, `name`, holds the bytes. Never null.
std::unique_ptr<DataArchive> OneEntryArchive(const char* name, const uint8_t* data, size_t size);

// The bytes written to a file of their own; removed again when this goes.
class InputOnDisk {
 public:
  InputOnDisk(const char* name, const uint8_t* data, size_t size);
  ~InputOnDisk();
  const char* Path() const { return path.c_str(); }

 private:
  std::string path;
};

// Readers report every fault on standard error; at thousands of inputs a second that would flood
// the log. Standard error goes to /dev/null while one of these lives (a crash leaves its input
// behind, to be replayed with the reports).
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();

 private:
  int saved = -1;
};

// The random and math tables, the content builder's archive as the demo's own, and a headless
// full-screen device of 160 x 120 at 32 bits. Aborts when any of them cannot be had.
void SetUpDemo();

// One frame as the main loop draws it.
template <typename Draw>
void DrawFrame(Effect& effect, Draw draw) {
  Renderer& renderer = TheRenderer();
  effect.PreRender();
  if (SUCCEEDED(renderer.Device()->BeginScene())) {
    draw();
    renderer.Device()->EndScene();
  }
  renderer.Present();
}

// An invariant of the code under test; a failure is a crash for the fuzzer.
inline void Check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace fuzz
