// Text from files on its way to a terminal: names read from data may hold any bytes, and control
// bytes would reach the terminal as commands (a new title, a cleared screen).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The text with every control byte but line feed and tab (and DEL) shown as \xNN, and a
// backslash as \\ only where it could be taken for such an escape.
std::string TerminalSafe(std::string_view text);

}  // namespace platform
