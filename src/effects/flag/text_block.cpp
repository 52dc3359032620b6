#include "effects/flag/text_block.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "archive/data_archive.h"
#include "sequencing/random_table.h"

namespace {

constexpr float kInverseRandomMax = 3.0518509e-05f;  // the float nearest 1/32767
constexpr float kLineSpacing = 0.3f;

float UnitRandom() { return static_cast<float>(NextRandom()) * kInverseRandomMax; }

std::string Fault(const char* name, const std::string& what) {
  return std::string("Error reading ") + name + ": " + what;
}

// The count line: optional blanks, a decimal number, optional blanks, then the line end.
bool ParseCount(const char* line, long& count) {
  char* end = nullptr;
  // A number too big for long saturates and is later cut to kMaxTextLines; a negative one parses
  // here and is refused by Load's minimum of two.
  count = std::strtol(line, &end, 10);
  if (end == line) return false;
  while (*end == ' ' || *end == '\t') ++end;
  return *end == '\0' || std::strcmp(end, "\r\n") == 0 || std::strcmp(end, "\n") == 0;
}

}  // namespace

std::string TextBlock::Load(const FlagParameters& ownerValues, DataArchive& archive,
                            const char* name) {
  owner = &ownerValues;
  lines.clear();
  lineCount = 0;
  if (!archive.Find(name)) return Fault(name, "the entry is missing");

  auto buffer = std::make_unique<char[]>(kArchiveLineBufferSize);
  if (archive.ReadLine(buffer.get()) == nullptr) return Fault(name, "the entry is empty");
  if (std::strlen(buffer.get()) > kMaxCountLineLength)
    return Fault(name, "the count line is too long");
  long count = 0;
  if (!ParseCount(buffer.get(), count)) return Fault(name, "the first line is not a line count");
  if (count < 2)
    return Fault(name, "it needs at least two text lines, a title and an anchored line");

  if (count > static_cast<long>(kMaxTextLines)) {
    std::fprintf(stderr, "%s: %ld text lines announced; only the first %u are shown\n", name, count,
                 kMaxTextLines);
    count = kMaxTextLines;
  }
  // Every text line is read and checked before anything is kept, so a count the entry does not
  // hold never sizes an allocation.
  std::vector<std::string> texts;
  for (long k = 0; k < count; ++k) {
    if (archive.ReadLine(buffer.get()) == nullptr) {
      return Fault(name, "it announces " + std::to_string(count) + " text lines but holds " +
                             std::to_string(k));
    }
    const std::string_view line(buffer.get());
    const std::string number = "text line " + std::to_string(k + 1);
    // The CR LF is required even on the last line. A line holding nothing else is accepted and
    // becomes an empty text.
    if (line.size() < 2 || line.substr(line.size() - 2) != "\r\n") {
      return Fault(name, number + " does not end with CR LF");
    }
    if (line.size() - 2 > kMaxTextLineLength) {
      return Fault(
          name, number + " is longer than " + std::to_string(kMaxTextLineLength) + " characters");
    }
    texts.emplace_back(line.substr(0, line.size() - 2));
  }

  lineCount = static_cast<uint32_t>(count);
  lines.resize(lineCount);
  Vector3 start{0.0f, 1.4f, 0.0f};
  // These two results are discarded, as is one per line in the loop, but the draws still advance
  // the sequence; removing one would change the sizes and places that follow.
  NextRandom();
  NextRandom();
  for (uint32_t k = 0; k < lineCount; ++k) {
    TextLine& line = lines[k];
    start.x = (UnitRandom() - 0.5f) * 1.5f;
    start.z = 0.0f;
    // Line k gets 1.7 + 0.3k, and y = 1 is the picture's top, so the free lines come into view one
    // after another.
    start.y += kLineSpacing;
    NextRandom();
    line.glyphWidth = (UnitRandom() - 0.2f) * 0.05f + 0.06f;
    line.height = (UnitRandom() - 0.2f) * 0.1f + 0.13f;
    line.position = start;
    line.velocity = {};
    line.angle = 0.0f;
    line.angularVelocity = 0.0f;
    line.damping = ownerValues.textDamping;
    line.impulseScale = ownerValues.textImpulseScale;
    line.gravity = ownerValues.textGravity;
    line.wallStiffness = 1.0f;
    line.anchored = 0;
    // Comes after the sizes because SetText computes the mass from them.
    line.SetText(texts[k]);
  }

  TextLine& anchoredLine = lines[1];
  anchoredLine.height = 0.22f;
  anchoredLine.glyphWidth = 0.16f;
  // SetText's mass belonged to the random size. The factor 0.4 makes this line lighter, so Collide
  // gives it a larger share of each push.
  anchoredLine.mass = static_cast<float>(anchoredLine.charCount) * 0.16f * 0.22f * 0.4f;
  anchoredLine.anchored = 1;
  // It hangs whole inside the top of the picture (its top edge at 0.97 of the half height); any
  // higher, it shows cut off by the frame's edge while it slowly sinks.
  anchoredLine.position = {0.0f, 0.86f, 0.0f};

  TextLine& title = lines[0];
  title.height = 0.32f;
  title.glyphWidth = 0.2f;
  title.mass = static_cast<float>(title.charCount) * 0.2f * 0.32f;
  // One unit above the last line placed by the loop: with 10 lines, 5.4 against 4.4.
  title.position = {0.0f, static_cast<float>(lineCount) * kLineSpacing + 2.4f, 0.0f};
  return {};
}

std::vector<TextBlock::Corners> TextBlock::CornersNow() const {
  std::vector<Corners> now(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    for (int k = 0; k < 4; ++k) now[i].corner[k] = lines[i].corner[k];
  }
  return now;
}

void TextBlock::Update() {
  cornersBefore.Keep(CornersNow());
  for (TextLine& line : lines) line.Update();
  for (uint32_t i = 0; i < lineCount; ++i) {
    TextLine& line = lines[i];
    for (uint32_t j = 0; j < lineCount; ++j) {
      if (j == i) continue;
      // Corners change only in TextLine::Update, so all tests in this tick see the same boxes,
      // whichever pair comes first.
      for (int k = 0; k < 4; ++k) line.Collide(lines[j], k);
    }
    if (line.anchored != 0) continue;
    for (const Vector3& c : line.corner) {
      // With the wallStiffness of 1 set by Load, a corner at -1.1 is pushed by 0.1 and one at 1.1
      // by -0.1.
      if (c.x < -1.0f) line.ApplyImpulse(c, {(-1.0f - c.x) * line.wallStiffness, 0.0f, 0.0f});
      if (c.x > 1.0f) line.ApplyImpulse(c, {1.0f - line.wallStiffness * c.x, 0.0f, 0.0f});
    }
  }
  cornersBefore.Settle(CornersNow());
}

void TextBlock::Draw() const {
  if (owner == nullptr) return;
  const float alpha = FrameAlpha();
  const std::vector<Corners>& before = cornersBefore.Previous();
  // The size check keeps before[i] in range should the snapshot hold a different number of lines.
  if (alpha >= 1.0f || !cornersBefore.Valid() || before.size() != lines.size()) {
    for (const TextLine& line : lines) line.Draw(*owner);
    return;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    Vector3 shown[4];
    MixRigidCorners(before[i].corner, lines[i].corner, alpha, shown);
    lines[i].Draw(*owner, shown);
  }
}
