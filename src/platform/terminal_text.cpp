/*
 * Copies text in one pass, byte by byte, swapping control bytes for printable escapes.
 */
#include "platform/terminal_text.h"

#include <cstdio>

namespace platform {

std::string TerminalSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so UTF-8 bytes from 0x80 up don't compare as negative and get escaped.
    const auto u = static_cast<unsigned char>(text[i]);
    const bool control = (u < 0x20 && u != '\n' && u != '\t') || u == 0x7F;
    if (control) {
      // Holds four characters and the terminator: 0x1B gives \x1B.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else if (u == '\\' && i + 1 < text.size() && text[i + 1] == 'x') {
      out += "\\\\";  // a real "\x" stays distinguishable from an escape
    } else {
      out += static_cast<char>(u);
    }
  }
  return out;
}

}  // namespace platform
