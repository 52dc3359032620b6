/*
 * Turns the text of a trace into buffers, textures and a list of calls that no longer depend on
 * the text. The parser splits the text into lines, then reads one record at a time and holds the
 * records to a fixed opening order before the calls, up to the closing "present". State, stage and
 * bind records only change the parser's running state, and each recorded draw takes a copy of it.
 * Buffers, copy rectangles and vertex positions are scaled as they are read when the replay has
 * another size. The first fault is thrown and becomes the error text in Parse.
 */
#include "platform/capture/trace_parse.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/capture/trace_limits.h"
#include "platform/capture/trace_names.h"
#include "platform/capture/trace_text.h"
#include "platform/d3d/valid_indices.h"

// GCC 12 at -O2 with ThreadSanitizer warns that the call list's variant may move a TraceDraw
// whose members are uninitialised when it grows; every member has an initialiser, so the
// warning is false and would otherwise stop the build under -Werror.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace platform::capture {
namespace {

// Thrown inside the replayer only; carries the message without its line.
struct TraceFault {
  std::string message;
};

// Being noreturn, it lets the readers below test an optional, call this on failure, and then use
// the value without another branch.
[[noreturn]] void Fault(std::string message) { throw TraceFault{std::move(message)}; }

// Serves for one parse: Parse moves the result out and the phase is not reset. The lines are
// views, so the text must outlive the parser.
class TraceParser {
 public:
  TraceParser(std::string_view text, int width, int height)
      : sizeWidth_(width), sizeHeight_(height) {
    size_t start = 0;
    // A newline at the very end adds no empty last line: "a\r\nb\n" gives the two lines "a" and
    // "b".
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines_.push_back(line);
      start = end + 1;
    }
  }

  bool Parse(ParsedTrace& trace, std::string& error) {
    try {
      while (NextRecord()) Dispatch();
      if (phase_ != Phase::kDone) {
        lineIndex_ = lines_.size();
        Fault(phase_ == Phase::kVersion ? "empty trace: no \"trace 1\" record"
                                        : "the trace ends before its \"present\" record");
      }
    } catch (const TraceFault& fault) {
      error = "line " + std::to_string(lineIndex_) + ": " + fault.message;
      return false;
    }
    // Assigned only after the whole text has passed, so a failed parse leaves the caller's trace
    // as it was.
    trace = std::move(trace_);
    return true;
  }

 private:
  // In the order a trace must go through them; each opening record is accepted in one phase and
  // moves on to the next.
  enum class Phase { kVersion, kTarget, kFront, kBack, kDepth, kCalls, kDone };

  // Moves to the next line that holds a record and splits it; false at the end of the text.
  bool NextRecord() {
    while (next_ < lines_.size()) {
      const std::string_view line = lines_[next_++];
      // Read after the increment, so it is the line number counted from 1 that the error text
      // shows.
      lineIndex_ = next_;
      // A comment needs its # in the first column; after a leading space the line is taken as a
      // record.
      if (line.empty() || line[0] == '#') continue;
      auto fields = SplitFields(line);
      if (!fields) Fault("fields must be separated by single spaces");
      fields_ = std::move(*fields);
      return true;
    }
    return false;
  }

  // Blank and comment lines count too, so this is an upper bound on the records still to come.
  size_t LinesLeft() const { return lines_.size() - next_; }

  // The count includes the record's own name, while the message leaves it out. Each reader calls
  // this before it touches a field by number, as the field readers do no bounds check.
  void ExpectFields(size_t count, const char* form) {
    if (fields_.size() != count) {
      Fault("\"" + std::string(fields_[0]) + "\" takes " + form + " (" +
            std::to_string(fields_.size() - 1) + " fields given)");
    }
  }

  // Both bounds are included. Callers narrow the result to int or uint16_t, so the upper bound
  // they pass must fit that type.
  int64_t Integer(size_t field, int64_t low, int64_t high, const char* what) {
    const auto value = ParseInteger(fields_[field]);
    if (!value || *value < low || *value > high) {
      Fault(std::string(what) + " must be an integer from " + std::to_string(low) + " to " +
            std::to_string(high) + ", not \"" + std::string(fields_[field]) + "\"");
    }
    return *value;
  }

  float Float(size_t field, const char* what) {
    const auto value = ParseFloat(fields_[field]);
    if (!value)
      Fault(std::string(what) + " is not a finite number: \"" + std::string(fields_[field]) + "\"");
    return *value;
  }

  uint32_t Color(size_t field, const char* what) {
    const auto value = ParseColor(fields_[field]);
    if (!value)
      Fault(std::string(what) + " must be 8 hex digits AARRGGBB, not \"" +
            std::string(fields_[field]) + "\"");
    return *value;
  }

  void Hex(size_t field, size_t bytes, const char* what, std::vector<uint8_t>& out) {
    const std::string_view hex = fields_[field];
    if (!DecodeHex(hex, bytes, out)) {
      // The length is looked at only after decoding has failed, to tell a wrong size from a wrong
      // character. With 16 bytes expected, 30 digits are reported as a size fault against 32.
      if (hex.size() != 2 * bytes) {
        Fault(std::string(what) + " holds " + std::to_string(hex.size()) + " hex digits; " +
              std::to_string(2 * bytes) + " expected");
      }
      Fault(std::string(what) + " holds a character that is not a lower-case hex digit");
    }
  }

  void Dispatch() {
    const std::string_view record = fields_[0];
    if (phase_ == Phase::kDone) Fault("\"" + std::string(record) + "\" after \"present\"");
    // Tested before the record is acted on, so no record can come between a P8 texture and its
    // palette, and no draw can use a P8 texture that lacks one.
    if (pendingPalette_ >= 0 && record != "palette") {
      Fault("texture " + std::to_string(pendingPalette_) +
            " is P8 but no \"palette\" record follows it");
    }
    switch (phase_) {
      case Phase::kVersion:
        if (record != "trace") Fault("a trace starts with \"trace 1\"");
        ExpectFields(2, "a version");
        // Called for the check alone; with equal bounds only the current version passes.
        Integer(1, kTraceVersion, kTraceVersion, "the version");
        phase_ = Phase::kTarget;
        return;
      case Phase::kTarget:
        if (record != "target") Fault("\"target W H BPP\" must follow the version");
        ReadTarget();
        phase_ = Phase::kFront;
        return;
      case Phase::kFront:
        if (record != "front") Fault("\"front\" must follow \"target\"");
        ReadColorBuffer(trace_.front);
        phase_ = Phase::kBack;
        return;
      case Phase::kBack:
        if (record != "back") Fault("\"back\" must follow \"front\"");
        ReadColorBuffer(trace_.back);
        phase_ = Phase::kDepth;
        return;
      case Phase::kDepth:
        if (record != "depth") Fault("\"depth\" must follow \"back\"");
        ReadDepth();
        phase_ = Phase::kCalls;
        return;
      // Only the calls phase gets here, since the finished phase has already raised a fault above.
      default:
        break;
    }
    if (record == "texture") return ReadTexture();
    if (record == "palette") return ReadPalette();
    if (record == "state") return ReadState();
    if (record == "stage") return ReadStage();
    if (record == "bind") return ReadBind();
    if (record == "clear") return ReadClear();
    if (record == "copyfront") return ReadCopyFront();
    if (record == "draw") return ReadDraw(false);
    if (record == "drawindexed") return ReadDraw(true);
    // Checked for form only; they add nothing to the call list.
    if (record == "begin" || record == "end") {
      ExpectFields(1, "no fields");
      return;
    }
    if (record == "present") {
      ExpectFields(1, "no fields");
      phase_ = Phase::kDone;
      return;
    }
    // ReadDraw takes the vertex and index records of a draw itself, so one that arrives here
    // belongs to no draw.
    if (record == "v" || record == "i") Fault("\"" + std::string(record) + "\" outside a draw");
    Fault("unknown record \"" + std::string(record) + "\"");
  }

  void ReadTarget() {
    ExpectFields(4, "W H BPP");
    traceWidth_ = static_cast<int>(Integer(1, 1, kMaxTraceSurfaceSize, "the width"));
    traceHeight_ = static_cast<int>(Integer(2, 1, kMaxTraceSurfaceSize, "the height"));
    const int64_t bits = Integer(3, 16, 32, "the bits per pixel");
    // The range check above still lets 17 to 31 through.
    if (bits != 16 && bits != 32) Fault("the bits per pixel must be 16 or 32");
    trace_.format = bits == 16 ? raster::PixelFormat::R5G6B5 : raster::PixelFormat::X8R8G8B8;
    trace_.bytes = static_cast<int>(bits / 8);
    // Each side falls back on its own: a request of 800 x 0 on a 640 x 480 trace gives 800 x 480.
    trace_.width = sizeWidth_ > 0 ? sizeWidth_ : traceWidth_;
    trace_.height = sizeHeight_ > 0 ? sizeHeight_ : traceHeight_;
    // The trace's own sides are within the limit by now, so this can only concern a requested
    // size.
    if (trace_.width > kMaxTraceSurfaceSize || trace_.height > kMaxTraceSurfaceSize) {
      Fault("the replay size " + std::to_string(trace_.width) + "x" +
            std::to_string(trace_.height) + " is larger than " +
            std::to_string(kMaxTraceSurfaceSize) + " on a side");
    }
    trace_.pitch = trace_.width * trace_.bytes;
    // Replay size over trace size: 640 x 480 replayed at 1280 x 960 gives 2.0 for both. Everything
    // read later depends on these and on the pitch, which is why the target record comes first.
    scaleX_ = static_cast<double>(trace_.width) / traceWidth_;
    scaleY_ = static_cast<double>(trace_.height) / traceHeight_;
  }

  // A buffer of the trace's size, resampled to the replay's.
  void ReadColorBuffer(std::vector<uint8_t>& out) {
    ExpectFields(2, "the pixels");
    const int tracePitch = traceWidth_ * trace_.bytes;
    std::vector<uint8_t> pixels;
    Hex(1, static_cast<size_t>(tracePitch) * traceHeight_, "the buffer", pixels);
    // At equal size the decoded bytes are already in the final layout, as neither side pads its
    // rows, and can be moved without resampling.
    if (trace_.width == traceWidth_ && trace_.height == traceHeight_) {
      out = std::move(pixels);
      return;
    }
    out.assign(static_cast<size_t>(trace_.pitch) * trace_.height, 0);
    raster::StretchCopy(out.data(), trace_.pitch, 0, 0, trace_.width, trace_.height, pixels.data(),
                        tracePitch, 0, 0, traceWidth_, traceHeight_, trace_.bytes);
  }

  void ReadDepth() {
    ExpectFields(3, "BITS and the pixels");
    const int64_t bits = Integer(1, 16, 24, "the depth bits");
    // The depth is checked but not kept: values are four-byte floats in the trace for either
    // depth.
    if (bits != 16 && bits != 24) Fault("the depth bits must be 16 or 24");
    std::vector<uint8_t> bytes;
    const size_t count = static_cast<size_t>(traceWidth_) * traceHeight_;
    Hex(2, count * 4, "the depth buffer", bytes);
    std::vector<float> values(count);
    // The floats are taken over in the byte order of the machine that reads them.
    std::memcpy(values.data(), bytes.data(), bytes.size());
    for (float v : values) {
      // Written as a negation so that NaN, which fails every comparison, is refused as well.
      if (!(v >= 0.0f && v <= 1.0f)) Fault("a depth value lies outside 0..1");
    }
    trace_.depth.resize(static_cast<size_t>(trace_.width) * trace_.height);
    for (int y = 0; y < trace_.height; ++y) {
      // Takes the trace row under the centre of each replay row. From 2 rows to 4, rows 0 to 3
      // read 0, 0, 1, 1; from 4 to 2 they read 1 and 3. The quotient stays below the trace's
      // height, and equal sizes give y back.
      const int sy =
          static_cast<int>((static_cast<int64_t>(2 * y + 1) * traceHeight_) / (2 * trace_.height));
      for (int x = 0; x < trace_.width; ++x) {
        const int sx =
            static_cast<int>((static_cast<int64_t>(2 * x + 1) * traceWidth_) / (2 * trace_.width));
        trace_.depth[static_cast<size_t>(y) * trace_.width + x] =
            values[static_cast<size_t>(sy) * traceWidth_ + sx];
      }
    }
  }

  void ReadTexture() {
    ExpectFields(6, "ID W H FORMAT and the pixels");
    const int id = static_cast<int>(Integer(1, 0, INT32_MAX, "the texture id"));
    ReplayTexture texture;
    texture.width = static_cast<int>(Integer(2, 1, kMaxTraceSurfaceSize, "the texture width"));
    texture.height = static_cast<int>(Integer(3, 1, kMaxTraceSurfaceSize, "the texture height"));
    const auto format = TextureFormatFromName(fields_[4]);
    if (!format) Fault("unknown texture format \"" + std::string(fields_[4]) + "\"");
    texture.format = *format;
    Hex(5, static_cast<size_t>(texture.width) * texture.height * raster::BytesPerPixel(*format),
        "the texture", texture.pixels);
    // A repeated id adds a new entry instead of overwriting the old one, because draws already
    // recorded name their textures by position in this store.
    trace_.textures.push_back(std::move(texture));
    textures_[id] = trace_.textures.size() - 1;
    if (*format == raster::PixelFormat::P8) pendingPalette_ = id;
  }

  void ReadPalette() {
    ExpectFields(3, "ID and 256 entries");
    const int id = static_cast<int>(Integer(1, 0, INT32_MAX, "the texture id"));
    // With no palette due the pending id is -1, which no id read here can equal, so a stray
    // palette fails too.
    if (id != pendingPalette_) Fault("a palette must follow its P8 texture");
    std::vector<uint8_t> entries;
    Hex(2, kPaletteEntries * 4, "the palette", entries);
    // The id is known to be in the map, as ReadTexture entered it when it set the pending id.
    ReplayTexture& texture = trace_.textures[textures_[id]];
    for (int i = 0; i < kPaletteEntries; ++i) {
      const uint8_t* e = entries.data() + 4 * i;  // R, G, B, flags
      // The fourth byte is skipped and alpha forced to full: the bytes 12 34 56 00 in hex become
      // 0xFF123456.
      texture.palette[static_cast<size_t>(i)] =
          0xFF000000u | (uint32_t{e[0]} << 16) | (uint32_t{e[1]} << 8) | uint32_t{e[2]};
    }
    texture.hasPalette = true;
    pendingPalette_ = -1;
  }

  void ReadState() {
    ExpectFields(3, "NAME VALUE");
    const auto which = RenderStateFromName(fields_[1]);
    if (!which) Fault("unknown render state \"" + std::string(fields_[1]) + "\"");
    // The state must be resolved first, since it decides which names are accepted for the value.
    const auto value = RenderStateValueFromText(*which, fields_[2]);
    if (!value)
      Fault("\"" + std::string(fields_[2]) + "\" is no value of " + std::string(fields_[1]));
    // Changes the running state and records no call; the effect shows in the draws that follow.
    platform::d3d::ApplyRenderState(state_, *which, *value);
  }

  void ReadStage() {
    ExpectFields(4, "S NAME VALUE");
    const int stage = static_cast<int>(Integer(1, 0, kTextureStageCount - 1, "the stage"));
    const auto which = StageStateFromName(fields_[2]);
    if (!which) Fault("unknown stage state \"" + std::string(fields_[2]) + "\"");
    const auto value = StageStateValueFromText(*which, fields_[3]);
    if (!value)
      Fault("\"" + std::string(fields_[3]) + "\" is no value of " + std::string(fields_[2]));
    // Works on the same running state as ReadState, for one texture stage.
    platform::d3d::ApplyStageState(state_, static_cast<DWORD>(stage), *which, *value);
  }

  void ReadBind() {
    ExpectFields(3, "S ID or S none");
    const int stage = static_cast<int>(Integer(1, 0, kTextureStageCount - 1, "the stage"));
    if (fields_[2] == "none") {
      bound_[static_cast<size_t>(stage)] = -1;
      return;
    }
    const int id = static_cast<int>(Integer(2, 0, INT32_MAX, "the texture id"));
    if (textures_.find(id) == textures_.end()) {
      Fault("texture " + std::to_string(id) + " is bound before any \"texture\" record gives it");
    }
    // Keeps the entry, not the id. If a later texture record reuses the id, this stage goes on
    // with the old pixels until it is bound again.
    bound_[static_cast<size_t>(stage)] = static_cast<int>(textures_[id]);
  }

  void ReadClear() {
    ExpectFields(4, "FLAGS COLOR Z");
    const std::string_view flags = fields_[1];
    // The combined form has one spelling; "zbuffer+target" is refused.
    const bool color = flags == "target" || flags == "target+zbuffer";
    const bool depth = flags == "zbuffer" || flags == "target+zbuffer";
    if (!color && !depth) Fault("clear flags are target, zbuffer or target+zbuffer");
    // Colour and depth must both be present and well formed, even when the flags clear only one of
    // them.
    const uint32_t argb = Color(2, "the clear colour");
    const float z = Float(3, "the clear depth");
    trace_.calls.push_back(TraceClear{color, argb, depth, z});
  }

  void ReadCopyFront() {
    ExpectFields(5, "L T R B");
    // Much wider than any surface, so a rectangle may reach past the buffer or start at negative
    // coordinates, yet small enough that the scaled value cannot overflow llround.
    constexpr int64_t kLimit = 1 << 20;
    const int64_t rect[4] = {
        Integer(1, -kLimit, kLimit, "left"), Integer(2, -kLimit, kLimit, "top"),
        Integer(3, -kLimit, kLimit, "right"), Integer(4, -kLimit, kLimit, "bottom")};
    // The device copies the part of the rectangle that lies on the front buffer.
    const auto clampX = [&](int64_t v) {
      // Scaled first, then clamped: for 640 replayed at 1280, a left of -10 becomes 0 and a right
      // of 700 becomes 1400 and then 1280.
      return static_cast<int>(std::clamp<int64_t>(std::llround(v * scaleX_), 0, trace_.width));
    };
    const auto clampY = [&](int64_t v) {
      return static_cast<int>(std::clamp<int64_t>(std::llround(v * scaleY_), 0, trace_.height));
    };
    const int left = clampX(rect[0]), top = clampY(rect[1]);
    const int right = clampX(rect[2]), bottom = clampY(rect[3]);
    // A rectangle that is reversed, or empty once clamped, is no fault; it just leaves no call.
    if (left >= right || top >= bottom) return;
    trace_.calls.push_back(TraceCopyFront{left, top, right, bottom});
  }

  raster::Vertex ReadVertex(DWORD vertexFormat) {
    // Moves on to the vertex's own line and so replaces the current fields; ReadDraw must have
    // taken everything from its record before this.
    if (!NextRecord()) Fault("the trace ends inside a draw");
    if (fields_[0] != "v")
      Fault("a \"v\" record was expected, not \"" + std::string(fields_[0]) + "\"");
    const bool two = vertexFormat == D3DFVF_TLVERTEX2;
    ExpectFields(two ? 11 : 9,
                 two ? "x y z rhw DIFFUSE SPECULAR u v u2 v2" : "x y z rhw DIFFUSE SPECULAR u v");
    raster::Vertex v{};
    // Pixel centres sit at integer positions, so scaling works about the pixel's edge.
    v.x = static_cast<float>((Float(1, "x") + 0.5) * scaleX_ - 0.5);
    v.y = static_cast<float>((Float(2, "y") + 0.5) * scaleY_ - 0.5);
    v.z = Float(3, "z");
    v.rhw = Float(4, "rhw");
    v.diffuse = Color(5, "the diffuse colour");
    v.specular = Color(6, "the specular colour");
    v.u0 = Float(7, "u");
    v.v0 = Float(8, "v");
    if (two) {
      v.u1 = Float(9, "u2");
      v.v1 = Float(10, "v2");
    }
    return v;
  }

  void ReadDraw(bool indexed) {
    ExpectFields(indexed ? 5 : 4, indexed ? "PRIM FVF VCOUNT ICOUNT" : "PRIM FVF COUNT");
    const auto type = PrimitiveFromName(fields_[1]);
    if (!type) Fault("unknown primitive \"" + std::string(fields_[1]) + "\"");
    const auto vertexFormat = VertexFormatFromName(fields_[2]);
    if (!vertexFormat) Fault("unknown vertex format \"" + std::string(fields_[2]) + "\"");
    const auto vertexCount = static_cast<size_t>(Integer(3, 0, kMaxTraceBatch, "the vertex count"));
    const auto indexCount =
        indexed ? static_cast<size_t>(Integer(4, 0, kMaxTraceBatch, "the index count")) : 0;
    // Every vertex is a line of its own: a count beyond the lines left cannot be right.
    if (vertexCount + (indexed ? 1 : 0) > LinesLeft()) {
      Fault("the draw announces " + std::to_string(vertexCount) + " vertices but only " +
            std::to_string(LinesLeft()) + " lines follow");
    }
    vertices_.clear();
    // Reserved only after the count has been held against the lines left, so a short text cannot
    // ask for a huge block.
    vertices_.reserve(vertexCount);
    for (size_t i = 0; i < vertexCount; ++i) vertices_.push_back(ReadVertex(*vertexFormat));

    indices_.clear();
    if (indexed) {
      // All indices of a draw stand on this single record, which is needed even when the count is
      // 0.
      if (!NextRecord()) Fault("the trace ends before the draw's \"i\" record");
      if (fields_[0] != "i")
        Fault("an \"i\" record was expected, not \"" + std::string(fields_[0]) + "\"");
      if (fields_.size() - 1 != indexCount) {
        Fault("the draw announces " + std::to_string(indexCount) +
              " indices but the \"i\" record "
              "holds " +
              std::to_string(fields_.size() - 1));
      }
      indices_.reserve(indexCount);
      for (size_t i = 0; i < indexCount; ++i) {
        // The bound is that of a 16-bit index, not the vertex count; indices past the vertices are
        // dealt with in Draw.
        indices_.push_back(static_cast<uint16_t>(Integer(i + 1, 0, 65535, "an index")));
      }
    }
    Draw(*type, indexed);
  }

  // Records the draw with the state and textures of this moment.
  void Draw(D3DPRIMITIVETYPE type, bool indexed) {
    std::vector<uint16_t> drawIndices;
    // Checking the indices can change the primitive type, so the draw must be recorded with the
    // type that comes back, not the one in the trace.
    D3DPRIMITIVETYPE drawType = type;
    if (indexed) {
      // Indices past the vertices are dropped with their triangles, as the device drops them.
      std::vector<uint16_t> scratch;
      const d3d::IndicesToDraw valid =
          d3d::ValidIndices(type, indices_.data(), static_cast<int>(indices_.size()),
                            static_cast<int>(vertices_.size()), scratch);
      // An indexed draw with nothing left to draw is not recorded.
      if (valid.count == 0) return;
      drawType = valid.type;
      // Copied out while scratch still exists, as the result may point into it.
      drawIndices.assign(valid.indices, valid.indices + valid.count);
    }
    // The running state, bindings and vertices are copied, so later records cannot alter a draw
    // already in the list.
    trace_.calls.push_back(
        TraceDraw{drawType, indexed, state_, bound_, vertices_, std::move(drawIndices)});
  }

  int sizeWidth_ = 0, sizeHeight_ = 0;  // of the replay; 0: the trace's own
  // Views into the caller's text, without line ends.
  std::vector<std::string_view> lines_;
  // Index of the first line not yet read, counted from 0.
  size_t next_ = 0;
  size_t lineIndex_ = 0;
  std::vector<std::string_view> fields_;
  Phase phase_ = Phase::kVersion;

  ParsedTrace trace_;
  // The size in the target record. Buffer data is measured by this, while trace_ holds the
  // replay's size.
  int traceWidth_ = 0, traceHeight_ = 0;
  double scaleX_ = 1.0, scaleY_ = 1.0;
  // What a draw uses for each state that no record has set before it.
  platform::d3d::DrawState state_ = platform::d3d::DefaultDrawState();
  std::map<int, size_t> textures_;  // id -> the entry its latest record made
  // Positions in trace_.textures. The list needs one -1 for each stage: a stage left out would
  // start at 0, which names the first texture and not none.
  std::array<int, kTextureStageCount> bound_{-1, -1};
  // Id of the P8 texture still waiting for its palette; -1 can stand for none because ids start at
  // 0.
  int pendingPalette_ = -1;
  // Work buffers for the draw being read, emptied at the start of each one and reused to save
  // allocations.
  std::vector<raster::Vertex> vertices_;
  std::vector<uint16_t> indices_;
};

}  // namespace

bool ParseTrace(std::string_view text, int width, int height, ParsedTrace& trace,
                std::string& error) {
  // The parser lives only for this call, so its views never outlast the text, and the result owns
  // its data. A width or height of zero or less selects the trace's own.
  return TraceParser(text, width, height).Parse(trace, error);
}

}  // namespace platform::capture
