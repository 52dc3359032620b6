#include "platform/win32/shell_path.h"

#include <cstring>

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// Length of path, never looking past the MAX_PATH bytes of its buffer.
size_t BoundedLength(LPCSTR path) {
  size_t n = 0;
  while (n < static_cast<size_t>(kMaxPath) && path[n] != '\0') ++n;
  return n;
}

// The extension's dot inside the last component, or null.
char* FindExtension(LPSTR path) {
  char* fileName = PathFindFileNameA(path);
  char* dot = nullptr;
  const size_t length = BoundedLength(fileName);
  for (size_t k = 0; k < length; ++k) {
    if (fileName[k] == '.') dot = fileName + k;
    // A separator left in the component (the trailing one) ends it.
    if (IsSeparator(fileName[k])) break;
  }
  return dot;
}

}  // namespace

LPSTR PathFindFileNameA(LPCSTR path) {
  if (path == nullptr) return nullptr;
  const size_t length = BoundedLength(path);
  size_t start = 0;
  for (size_t k = 0; k < length; ++k) {
    if (IsSeparator(path[k]) && k + 1 < length && !IsSeparator(path[k + 1])) start = k + 1;
  }
  return const_cast<LPSTR>(path + start);
}

void PathRemoveExtensionA(LPSTR path) {
  if (path == nullptr) return;
  char* dot = FindExtension(path);
  if (dot != nullptr) *dot = '\0';
}

BOOL PathAddExtensionA(LPSTR path, LPCSTR extension) {
  if (path == nullptr) return FALSE;
  if (FindExtension(path) != nullptr) return TRUE;
  const char* added = extension != nullptr ? extension : ".exe";
  const size_t length = BoundedLength(path);
  const size_t addedLength = std::strlen(added);
  if (length + addedLength + 1 > static_cast<size_t>(kMaxPath)) return FALSE;
  std::memcpy(path + length, added, addedLength + 1);
  return TRUE;
}
