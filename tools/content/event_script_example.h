#pragma once

#include <string>

namespace content {

// An example event script: the sequence on the 38 ms tick, for running with the script box ticked.
std::string BuildEventScript();

}  // namespace content
