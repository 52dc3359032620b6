// Keys pressed at given moments, for automation: "MS:KEY MS:KEY ...", MS the clock in
// milliseconds, KEY one of space, right, left, pagedown, pageup, home, f1, esc.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/win32/win32.h"

std::vector<std::pair<double, WPARAM>> ParseKeyScript(const std::string& text, std::string* error);
