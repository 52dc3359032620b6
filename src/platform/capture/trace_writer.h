// Builds the text of a frame trace record by record (the format is in docs/trace-format.md).
#pragma once

#include <cstdint>
#include <string>

#include "platform/d3d/d3d_types.h"
#include "platform/raster/raster.h"

namespace platform::capture {

class TraceWriter {
 public:
  // Starts a new trace: the version and the target's size and depth (16 or 32).
  void Start(int width, int height, int bitsPerPixel);
  // A colour buffer of the target's size and format, rows `pitch` bytes apart. Null: black.
  void Front(const uint8_t* pixels, int pitch);
  void Back(const uint8_t* pixels, int pitch);
  // The depth buffer, `pitch` floats apart; null writes a cleared buffer (1.0 everywhere).
  void Depth(int bits, const float* values, int pitch);

  void Comment(const std::string& text);
  void State(D3DRENDERSTATETYPE state, DWORD value);
  void Stage(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value);
  // A texture's pixels; for P8, `paletteEntries` (256 R, G, B, flags; null: black) follow.
  void Texture(int id, const raster::Texture& texture, const PALETTEENTRY* paletteEntries);
  void Bind(DWORD stage, int id);  // id < 0: none
  void Clear(DWORD flags, D3DCOLOR color, float z);
  void CopyFront(const RECT& source);
  void Draw(D3DPRIMITIVETYPE type, DWORD vertexFormat, const void* vertices, DWORD count);
  void DrawIndexed(D3DPRIMITIVETYPE type, DWORD vertexFormat, const void* vertices,
                   DWORD vertexCount, const WORD* indices, DWORD indexCount);
  void Begin();
  void End();
  void Present();

  const std::string& Text() const { return text_; }
  void Reset() { text_.clear(); }

 private:
  void Buffer(const char* record, const uint8_t* pixels, int pitch);
  void Vertices(DWORD vertexFormat, const void* vertices, DWORD count);

  std::string text_;
  int width_ = 0, height_ = 0, bytes_ = 0;
};

}  // namespace platform::capture
