/*
 * Reads a whole module file through ReadInputFile and hands the bytes over only when the read
 * worked and found something, so on failure the caller's vector is unchanged.
 */
#include "platform/sound/module_file.h"

#include <cstdio>
#include <utility>

#include "platform/files/input_file.h"

namespace platform::sound {
namespace {

// 64 << 20 is 67,108,864 bytes.
constexpr uint64_t kMaxModuleBytes = 64u << 20;

}  // namespace

bool ReadModuleFile(const char* fileName, std::vector<uint8_t>& bytes) {
  InputFile file = ReadInputFile(fileName, kMaxModuleBytes);
  if (file.error != InputError::kNone) {
    std::fprintf(stderr, "%s\n", file.message.c_str());
    return false;
  }
  if (file.bytes.empty()) {
    std::fprintf(stderr, "%s: the file is empty, no module\n", fileName);
    return false;
  }
  bytes = std::move(file.bytes);
  return true;
}

}  // namespace platform::sound
