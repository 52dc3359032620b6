// The three shell path helpers the scene loader uses to turn a stored texture path into an
// archive entry name. Paths are zero-terminated texts in buffers of MAX_PATH bytes; both '\\' and
// '/' separate components, and a drive colon ends one too.
#pragma once

#include "platform/win32/win32.h"

constexpr int kMaxPath = 260;
#ifndef MAX_PATH
#define MAX_PATH 260
#endif

// The last component of path (a pointer into it); the path itself when it has no separator. A
// trailing separator does not start an empty component: "a\\b\\" gives "b\\".
LPSTR PathFindFileNameA(LPCSTR path);

// Cuts the extension (from the last '.' of the last component) off path, in place.
void PathRemoveExtensionA(LPSTR path);

// Appends extension (".exe" when null) unless the last component already has one. FALSE when the
// result would not fit in MAX_PATH bytes with its terminator; path is then unchanged.
BOOL PathAddExtensionA(LPSTR path, LPCSTR extension);
