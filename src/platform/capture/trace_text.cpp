/*
 * Converts between values and the text fields of a trace. Writing appends hex in place or returns
 * short strings; reading is strict, taking a field whole or giving nothing, so that stray
 * characters are never skipped. HexValue sits under both hex readers and knows lower case only.
 */
#include "platform/capture/trace_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace platform::capture {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // upper case is not written by us and not read
}

}  // namespace

// Grows the string once, then fills the new part in place; 0x3f becomes "3f", high digit first.
void AppendHex(std::string& out, const uint8_t* bytes, size_t count) {
  const size_t start = out.size();
  out.resize(start + 2 * count);
  char* p = out.data() + start;
  for (size_t i = 0; i < count; ++i) {
    *p++ = kDigits[bytes[i] >> 4];
    *p++ = kDigits[bytes[i] & 0xF];
  }
}

bool DecodeHex(std::string_view hex, size_t expectedBytes, std::vector<uint8_t>& out) {
  // The odd length needs its own test: 5 / 2 is 2, so five digits would otherwise pass for two
  // bytes.
  if (hex.size() / 2 != expectedBytes || hex.size() % 2 != 0) return false;
  out.resize(expectedBytes);
  for (size_t i = 0; i < expectedBytes; ++i) {
    const int hi = HexValue(hex[2 * i]), lo = HexValue(hex[2 * i + 1]);
    // Leaves `out` resized and partly filled, so callers must not use it after false.
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<uint8_t>((hi << 4) | lo);
  }
  return true;
}

std::string FloatText(float value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
  return buffer;
}

std::string ColorText(uint32_t argb) {
  char buffer[12];
  std::snprintf(buffer, sizeof buffer, "%08x", argb);
  return buffer;
}

std::optional<float> ParseFloat(std::string_view text) {
  if (text.empty()) return std::nullopt;
  float value = 0.0f;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must reach the end of the field: "1.5x" stops early and is refused, as are a
  // leading space or plus sign.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int64_t> ParseInteger(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<uint32_t> ParseColor(std::string_view text) {
  // Exactly eight digits fill the 32 bits, so the shifts below lose nothing.
  if (text.size() != 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    // Folds upper case first, so colours accept it although DecodeHex does not.
    const int digit = HexValue(c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c);
    if (digit < 0) return std::nullopt;
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  return value;
}

// The fields are views into `line`, whose characters must outlive them.
std::optional<std::vector<std::string_view>> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    const size_t space = line.find(' ', start);
    const std::string_view field = line.substr(
        start, space == std::string_view::npos ? std::string_view::npos : space - start);
    // For "a " the second pass starts at the end of the line, where substr still gives an empty
    // field, so the trailing space is caught here.
    if (field.empty()) return std::nullopt;
    fields.push_back(field);
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return fields;
}

}  // namespace platform::capture
