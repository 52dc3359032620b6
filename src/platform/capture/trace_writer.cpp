/*
 * Builds a trace in memory by appending one record per call to a single string, in the order the
 * caller makes the calls. Start has to come first: it empties the text and sets the size and bytes
 * per pixel that the buffer records rely on for their length. Calls whose state, format or
 * primitive has no name in the trace, or whose data is missing where it is needed, add nothing,
 * and that is decided before any of the record is written.
 */
#include "platform/capture/trace_writer.h"

#include <cstring>
#include <vector>

#include "platform/capture/trace_limits.h"
#include "platform/capture/trace_names.h"
#include "platform/capture/trace_text.h"

namespace platform::capture {

void TraceWriter::Start(int width, int height, int bitsPerPixel) {
  text_.clear();
  width_ = width;
  height_ = height;
  // 16 bits give 2 bytes per pixel and 32 give 4; Buffer multiplies this by the width.
  bytes_ = bitsPerPixel / 8;
  text_ += "trace " + std::to_string(kTraceVersion) + "\n";
  text_ += "target " + std::to_string(width) + " " + std::to_string(height) + " " +
           std::to_string(bitsPerPixel) + "\n";
}

// Writes only the visible part of each row, so padding between rows never reaches the trace.
// `pitch` is in bytes here, unlike in Depth.
void TraceWriter::Buffer(const char* record, const uint8_t* pixels, int pitch) {
  const size_t rowBytes = static_cast<size_t>(width_) * bytes_;
  text_ += record;
  text_ += ' ';
  if (pixels == nullptr) {
    // Two digits per byte: a missing 640 x 480 buffer at 16 bits becomes 2 * 1280 * 480 = 1228800
    // zeros, the same length as a real one.
    text_.append(2 * rowBytes * height_, '0');
  } else {
    // Makes room for all the digits and the newline at once, so the string does not regrow row by
    // row.
    text_.reserve(text_.size() + 2 * rowBytes * height_ + 1);
    for (int y = 0; y < height_; ++y) {
      AppendHex(text_, pixels + static_cast<ptrdiff_t>(y) * pitch, rowBytes);
    }
  }
  text_ += '\n';
}

void TraceWriter::Front(const uint8_t* pixels, int pitch) { Buffer("front", pixels, pitch); }
void TraceWriter::Back(const uint8_t* pixels, int pitch) { Buffer("back", pixels, pitch); }

void TraceWriter::Depth(int bits, const float* values, int pitch) {
  text_ += "depth " + std::to_string(bits) + " ";
  // Starts as a cleared row; without values it is never overwritten and is written again for each
  // line.
  std::vector<float> row(static_cast<size_t>(width_), 1.0f);
  for (int y = 0; y < height_; ++y) {
    if (values != nullptr) {
      std::memcpy(row.data(), values + static_cast<ptrdiff_t>(y) * pitch, row.size() * 4);
    }
    // The floats go out as their bytes in memory order, not as decimal text, so they keep every
    // bit: on a little-endian machine 1.0 is "0000803f".
    AppendHex(text_, reinterpret_cast<const uint8_t*>(row.data()), row.size() * 4);
  }
  text_ += '\n';
}

void TraceWriter::Comment(const std::string& text) { text_ += "# " + text + "\n"; }

void TraceWriter::State(D3DRENDERSTATETYPE state, DWORD value) {
  const std::string_view name = RenderStateName(state);
  if (name.empty()) return;  // the device refuses states it does not keep
  text_ += "state ";
  text_ += name;
  text_ += ' ';
  text_ += RenderStateValueText(state, value);
  text_ += '\n';
}

void TraceWriter::Stage(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
  const std::string_view name = StageStateName(state);
  if (name.empty()) return;
  text_ += "stage " + std::to_string(stage) + " ";
  text_ += name;
  text_ += ' ';
  text_ += StageStateValueText(state, value);
  text_ += '\n';
}

// The id is the caller's and must match the one given to Bind. A P8 texture is followed by a
// palette record with the same id.
void TraceWriter::Texture(int id, const raster::Texture& texture,
                          const PALETTEENTRY* paletteEntries) {
  const std::string_view format = TextureFormatName(texture.format);
  if (format.empty() || texture.pixels == nullptr) return;
  const size_t rowBytes =
      static_cast<size_t>(texture.width) * raster::BytesPerPixel(texture.format);
  text_ += "texture " + std::to_string(id) + " " + std::to_string(texture.width) + " " +
           std::to_string(texture.height) + " ";
  text_ += format;
  text_ += ' ';
  for (int y = 0; y < texture.height; ++y) {
    // Rows are packed together with no separator; a reader finds them again from the width, height
    // and format.
    AppendHex(text_, texture.pixels + static_cast<ptrdiff_t>(y) * texture.pitch, rowBytes);
  }
  text_ += '\n';
  if (texture.format == raster::PixelFormat::P8) {
    // Zeroed first, so a missing palette still gives a record of full length: 256 entries of 4
    // bytes, or 2048 digits.
    uint8_t entries[kPaletteEntries * 4] = {};
    if (paletteEntries != nullptr) std::memcpy(entries, paletteEntries, sizeof entries);
    text_ += "palette " + std::to_string(id) + " ";
    AppendHex(text_, entries, sizeof entries);
    text_ += '\n';
  }
}

void TraceWriter::Bind(DWORD stage, int id) {
  text_ += "bind " + std::to_string(stage) + " " + (id < 0 ? "none" : std::to_string(id)) + "\n";
}

void TraceWriter::Clear(DWORD flags, D3DCOLOR color, float z) {
  // Other flags are ignored.
  const bool target = (flags & D3DCLEAR_TARGET) != 0, depth = (flags & D3DCLEAR_ZBUFFER) != 0;
  if (!target && !depth) return;  // clears nothing
  text_ += "clear ";
  text_ += target && depth ? "target+zbuffer" : (target ? "target" : "zbuffer");
  // Colour and depth are both written even when only one buffer is cleared, so the record has the
  // same fields in each case.
  text_ += " " + ColorText(color) + " " + FloatText(z) + "\n";
}

void TraceWriter::CopyFront(const RECT& source) {
  text_ += "copyfront " + std::to_string(source.left) + " " + std::to_string(source.top) + " " +
           std::to_string(source.right) + " " + std::to_string(source.bottom) + "\n";
}

// Reads any format other than D3DFVF_TLVERTEX2 as D3DTLVERTEX, so Draw and DrawIndexed check the
// format's name before calling it.
void TraceWriter::Vertices(DWORD vertexFormat, const void* vertices, DWORD count) {
  const auto* bytes = static_cast<const uint8_t*>(vertices);
  const bool two = vertexFormat == D3DFVF_TLVERTEX2;
  const size_t stride = two ? sizeof(D3DTLVERTEX2) : sizeof(D3DTLVERTEX);
  for (DWORD i = 0; i < count; ++i) {
    D3DTLVERTEX2 v{};
    // Copies only the source's stride into the larger vertex. This relies on D3DTLVERTEX having
    // the same layout as the start of D3DTLVERTEX2; the second texture coordinates otherwise stay
    // zero.
    std::memcpy(&v, bytes + i * stride, stride);
    text_ += "v " + FloatText(v.sx) + " " + FloatText(v.sy) + " " + FloatText(v.sz) + " " +
             FloatText(v.rhw) + " " + ColorText(v.color) + " " + ColorText(v.specular) + " " +
             FloatText(v.tu) + " " + FloatText(v.tv);
    // A vertex line thus has 8 values with one set of texture coordinates and 10 with two.
    if (two) text_ += " " + FloatText(v.tu2) + " " + FloatText(v.tv2);
    text_ += '\n';
  }
}

void TraceWriter::Draw(D3DPRIMITIVETYPE type, DWORD vertexFormat, const void* vertices,
                       DWORD count) {
  const std::string_view prim = PrimitiveName(type), fvf = VertexFormatName(vertexFormat);
  // A null pointer is accepted when the count is 0; the record then stands with no vertex lines
  // after it.
  if (prim.empty() || fvf.empty() || (count > 0 && vertices == nullptr)) return;
  text_ += "draw ";
  text_ += prim;
  text_ += ' ';
  text_ += fvf;
  text_ += " " + std::to_string(count) + "\n";
  Vertices(vertexFormat, vertices, count);
}

void TraceWriter::DrawIndexed(D3DPRIMITIVETYPE type, DWORD vertexFormat, const void* vertices,
                              DWORD vertexCount, const WORD* indices, DWORD indexCount) {
  const std::string_view prim = PrimitiveName(type), fvf = VertexFormatName(vertexFormat);
  if (prim.empty() || fvf.empty() || (vertexCount > 0 && vertices == nullptr) ||
      (indexCount > 0 && indices == nullptr)) {
    return;
  }
  text_ += "drawindexed ";
  text_ += prim;
  text_ += ' ';
  text_ += fvf;
  // Both counts go in the header line, ahead of the vertex lines and the index line they measure.
  text_ += " " + std::to_string(vertexCount) + " " + std::to_string(indexCount) + "\n";
  Vertices(vertexFormat, vertices, vertexCount);
  // All indices share one line, such as "i 0 1 2"; with none, the line is a bare "i".
  text_ += 'i';
  for (DWORD i = 0; i < indexCount; ++i) text_ += " " + std::to_string(indices[i]);
  text_ += '\n';
}

// Begin, End and Present carry no values and do not check their order; the caller's sequence is
// what the trace records.
void TraceWriter::Begin() { text_ += "begin\n"; }
void TraceWriter::End() { text_ += "end\n"; }
void TraceWriter::Present() { text_ += "present\n"; }

}  // namespace platform::capture
