/*
 * Gathers named byte blocks and serialises them with little-endian numbers. Add rejects bad names
 * up front, which lets Build copy them into fixed fields unchecked. Build works out the offsets
 * before any data is written, so records and data must be walked in the same order.
 */
#include "content/archive_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

constexpr size_t kNameLength = 30;
constexpr size_t kRecordSize = kNameLength + 4 + 4;

// Low byte first: 0x01020304 is written as 04 03 02 01. Bits above 32 are dropped, so Build checks
// the total beforehand.
void PutU32(std::vector<uint8_t>& out, uint64_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

void ArchiveWriter::Add(std::string name, std::vector<uint8_t> bytes) {
  if (name.empty()) throw std::invalid_argument("archive entry name is empty");
  // A name of exactly 30 bytes is allowed and leaves no terminating zero in its field.
  if (name.size() > kNameLength) {
    throw std::invalid_argument("archive entry name \"" + name + "\" is " +
                                std::to_string(name.size()) + " bytes long; at most " +
                                std::to_string(kNameLength) + " fit");
  }
  if (name.find('\0') != std::string::npos) {
    std::string shown = name;
    // The replacement is a backslash and the digit 0, so each pass removes one NUL and the loop
    // ends.
    for (size_t at; (at = shown.find('\0')) != std::string::npos;) shown.replace(at, 1, "\\0");
    throw std::invalid_argument("archive entry name \"" + shown + "\" holds a NUL byte");
  }
  const bool taken = std::any_of(entries.begin(), entries.end(),
                                 [&](const Entry& entry) { return entry.name == name; });
  if (taken) throw std::invalid_argument("archive entry \"" + name + "\" is added twice");
  entries.push_back(Entry{std::move(name), std::move(bytes)});
}

std::vector<uint8_t> ArchiveWriter::Build() const {
  uint64_t total = 4 + kRecordSize * entries.size();
  for (const Entry& entry : entries) total += entry.bytes.size();
  if (total > UINT32_MAX) {
    throw std::length_error("archive of " + std::to_string(total) +
                            " bytes does not fit 32-bit offsets");
  }

  std::vector<uint8_t> out;
  out.reserve(total);
  PutU32(out, entries.size());
  // With entries of 5 and 7 bytes the data starts at 4 + 2 * 38 = 80, so the offsets are 80 and 85
  // and the total is 92.
  uint64_t dataAt = 4 + kRecordSize * entries.size();
  for (const Entry& entry : entries) {
    const size_t nameAt = out.size();
    out.resize(nameAt + kNameLength, 0);
    std::memcpy(out.data() + nameAt, entry.name.data(), entry.name.size());
    PutU32(out, dataAt);
    PutU32(out, entry.bytes.size());
    dataAt += entry.bytes.size();
  }
  for (const Entry& entry : entries) out.insert(out.end(), entry.bytes.begin(), entry.bytes.end());
  return out;
}
