// Reading a module's file, for every sound library: the same size limit and the same messages on
// standard error, whatever plays it afterwards.
#pragma once

#include <cstdint>
#include <vector>

namespace platform::sound {

// The whole file, or false with the file and the reason on standard error (the caller's message
// says only that the module failed). An empty file is refused here.
bool ReadModuleFile(const char* fileName, std::vector<uint8_t>& bytes);

}  // namespace platform::sound
