/*
 * Finds the sync commands in an XM file's bytes without decoding sound. ReadXmSyncTable checks the
 * header, copies the order list and steps from pattern to pattern, handing each one's note data to
 * ReadPattern, which keeps only effects of type kSyncEffectType. The first fault ends the reading
 * through Fail. Patterns finished before it stay in the table, so a false result can still come
 * with usable commands.
 */
#include "platform/sound/sync_reader.h"

#include <algorithm>
#include <cstring>

namespace platform::sound {
namespace {

constexpr char kXmSignature[] = "Extended Module: ";
// Leaves out the terminating zero of the array above, which is not part of the file's signature.
constexpr size_t kSignatureLength = 17;
constexpr size_t kHeaderSizeOffset = 60;
constexpr size_t kFixedHeaderFields = 20;  // song length .. default BPM, counted in the header size
constexpr size_t kMaxOrders = 256;
constexpr uint16_t kMaxChannels = 128;
constexpr uint16_t kMaxPatterns = 256;
constexpr uint32_t kMaxRows = 1024;

// Bounded little-endian reads: each checks the bytes it needs first.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Written with a subtraction because offset + count could wrap around; the first test keeps the
  // subtraction itself from going below zero.
  bool Has(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }
  // Does no range check of its own, nor do U16 and U32: the caller must have covered the bytes
  // with Has.
  uint8_t U8(size_t offset) const { return data_[offset]; }
  uint16_t U16(size_t offset) const {
    return static_cast<uint16_t>(data_[offset] | (data_[offset + 1] << 8));
  }
  uint32_t U32(size_t offset) const {
    return static_cast<uint32_t>(data_[offset]) | (static_cast<uint32_t>(data_[offset + 1]) << 8) |
           (static_cast<uint32_t>(data_[offset + 2]) << 16) |
           (static_cast<uint32_t>(data_[offset + 3]) << 24);
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

// Returns false in every case, so a caller can report and leave in one statement.
bool Fail(std::string* error, const std::string& field, size_t offset, const char* problem) {
  if (error != nullptr) {
    *error = field + " at offset " + std::to_string(offset) + ": " + problem;
  }
  return false;
}

// Walks one pattern's packed notes. A note is either five plain bytes (first byte below 0x80) or a
// flag byte followed by the fields its low five bits name.
bool ReadPattern(const Bytes& bytes, size_t start, size_t packedSize, uint32_t rows,
                 uint16_t channels, int index, std::vector<std::vector<RowSync>>* out,
                 std::string* error) {
  // Each row gets its list up front, so a pattern whose data ends early still has its full row
  // count, the remaining rows being empty.
  out->assign(rows, {});
  if (packedSize == 0) return true;  // an empty pattern stores no note data
  const std::string field = "pattern " + std::to_string(index) + " note data";
  size_t at = start;
  const size_t end = start + packedSize;
  for (uint32_t row = 0; row < rows; ++row) {
    for (uint16_t channel = 0; channel < channels; ++channel) {
      if (at >= end) return true;  // the rest of the pattern is empty
      const uint8_t first = bytes.U8(at);
      // A plain note carries all five fields and its first byte is already the note, so fieldAt
      // stays on it.
      uint8_t flags = 0x1F;
      size_t fieldAt = at;
      if (first & 0x80) {
        flags = first & 0x1F;
        fieldAt = at + 1;
      }
      // Fields in order: note, instrument, volume, effect type, effect parameter.
      size_t effectTypeAt = 0, paramAt = 0;
      size_t cursor = fieldAt;
      // Absent fields take no byte. A flag byte of 0x98 has bits 3 and 4 set: the effect type is
      // at at + 1, the parameter at at + 2, and the next note starts at at + 3.
      for (int bit = 0; bit < 5; ++bit) {
        if (!(flags & (1 << bit))) continue;
        if (bit == 3) effectTypeAt = cursor;
        if (bit == 4) paramAt = cursor;
        ++cursor;
      }
      // Must come before the reads below, because a flag byte near the end can name fields beyond
      // the packed data. The caller has checked that end lies within the file.
      if (cursor > end) return Fail(error, field, at, "note runs past the pattern's packed size");
      const uint8_t type = (flags & 0x08) ? bytes.U8(effectTypeAt) : 0;
      // A missing parameter counts as 0, so a sync effect stored without one is kept as command 0.
      const uint8_t param = (flags & 0x10) ? bytes.U8(paramAt) : 0;
      if ((flags & 0x08) && type == kSyncEffectType) {
        (*out)[row].push_back(RowSync{channel, param});
      }
      at = cursor;
    }
  }
  return true;
}

}  // namespace

// Null stands for a position outside the table as well as for a row without commands, so callers
// can pass a decoder's position unchecked. The pointer leads into the table and is good only while
// the table is unchanged.
const std::vector<RowSync>* XmSyncTable::At(int pattern, int row) const {
  if (pattern < 0 || row < 0 || static_cast<size_t>(pattern) >= patterns.size()) return nullptr;
  const auto& rows = patterns[static_cast<size_t>(pattern)];
  if (static_cast<size_t>(row) >= rows.size() || rows[static_cast<size_t>(row)].empty()) {
    return nullptr;
  }
  return &rows[static_cast<size_t>(row)];
}

bool XmSyncTable::Empty() const {
  for (const auto& rows : patterns) {
    for (const auto& row : rows) {
      if (!row.empty()) return false;
    }
  }
  return true;
}

bool ReadXmSyncTable(const uint8_t* data, size_t size, XmSyncTable* table, std::string* error) {
  *table = XmSyncTable{};
  // With a size of 0 the signature test fails in Has, before memcmp could touch a null pointer.
  if (data == nullptr) size = 0;
  const Bytes bytes(data, size);
  if (!bytes.Has(0, kSignatureLength) || std::memcmp(data, kXmSignature, kSignatureLength) != 0) {
    return Fail(error, "signature", 0, "not an XM module");
  }
  if (!bytes.Has(kHeaderSizeOffset, 4 + kFixedHeaderFields)) {
    return Fail(error, "header", kHeaderSizeOffset, "file ends inside the header");
  }
  const uint32_t headerSize = bytes.U32(kHeaderSizeOffset);
  // The size counts from offset 60 and includes its own four bytes.
  if (headerSize < kFixedHeaderFields || !bytes.Has(kHeaderSizeOffset, headerSize)) {
    return Fail(error, "header size", kHeaderSizeOffset, "larger than the file or too small");
  }
  const uint16_t songLength = bytes.U16(64);
  table->restartPosition = bytes.U16(66);
  const uint16_t channels = bytes.U16(68);
  const uint16_t patternCount = bytes.U16(70);
  if (channels == 0 || channels > kMaxChannels) {
    return Fail(error, "channel count", 68, "out of range");
  }
  if (patternCount > kMaxPatterns) return Fail(error, "pattern count", 70, "out of range");
  table->channels = channels;
  const size_t orderBytes = headerSize - kFixedHeaderFields;
  // The smallest of the three wins: a header size of 276 leaves 256 order bytes, and a song length
  // of 40 then takes 40. Staying within orderBytes keeps the reads from offset 80 inside the
  // header checked above.
  const size_t orderCount = std::min<size_t>({songLength, kMaxOrders, orderBytes});
  for (size_t i = 0; i < orderCount; ++i) table->orders.push_back(bytes.U8(80 + i));

  size_t at = kHeaderSizeOffset + headerSize;
  for (int p = 0; p < patternCount; ++p) {
    const std::string field = "pattern " + std::to_string(p) + " header";
    if (!bytes.Has(at, 9)) return Fail(error, field, at, "file ends inside the pattern header");
    const uint32_t headerLength = bytes.U32(at);
    // Nine bytes reach just past the packed size field at + 7; a longer header is skipped by its
    // stated length.
    if (headerLength < 9 || !bytes.Has(at, headerLength)) {
      return Fail(error, field, at, "header length out of range");
    }
    const uint32_t rows = bytes.U16(at + 5);
    const size_t packedSize = bytes.U16(at + 7);
    if (rows == 0 || rows > kMaxRows) return Fail(error, field, at + 5, "row count out of range");
    const size_t dataAt = at + headerLength;
    if (!bytes.Has(dataAt, packedSize)) {
      return Fail(error, "pattern " + std::to_string(p) + " note data", dataAt,
                  "packed size runs past the end of the file");
    }
    std::vector<std::vector<RowSync>> patternRows;
    // A pattern that fails is not added, so the index in the table remains the pattern's number in
    // the file.
    if (!ReadPattern(bytes, dataAt, packedSize, rows, channels, p, &patternRows, error)) {
      return false;
    }
    table->patterns.push_back(std::move(patternRows));
    // Steps by the stated size, since ReadPattern may fill its last row before using up the packed
    // bytes.
    at = dataAt + packedSize;
  }
  return true;
}

}  // namespace platform::sound
