// The lexical pieces of a frame trace, shared by its writer and its reader: hex blobs, colours,
// floats that round-trip, and a strict reader of fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::capture {

// Appends bytes as lower-case hex, two digits per byte.
void AppendHex(std::string& out, const uint8_t* bytes, size_t count);
// Decodes exactly `expectedBytes` bytes; false for another length or a non-hex digit.
bool DecodeHex(std::string_view hex, size_t expectedBytes, std::vector<uint8_t>& out);

// %.9g: a 32-bit float written this way reads back to the same bits.
std::string FloatText(float value);
std::string ColorText(uint32_t argb);  // 8 hex digits, AARRGGBB

// Finite values only: nothing the device draws needs an infinity or a NaN.
std::optional<float> ParseFloat(std::string_view text);
std::optional<int64_t> ParseInteger(std::string_view text);
std::optional<uint32_t> ParseColor(std::string_view text);

// Splits a record at single spaces; nothing when two spaces meet or the line starts or ends with
// one (an empty field).
std::optional<std::vector<std::string_view>> SplitFields(std::string_view line);

}  // namespace platform::capture
