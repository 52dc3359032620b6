// The OpenGL 3.3 core context the hardware device draws with: one per process, made current on the
// thread that first asks for it. Made through EGL on Mesa's surfaceless platform, so it needs no
// window or display server (a GPU's driver when Mesa has one, else llvmpipe).
#pragma once

#include <string>

namespace gl {

// Makes the context on first use and keeps it for the process; later calls report the first
// result. On failure, error says why (it is left alone on success).
bool EnsureContext(std::string* error = nullptr);

// The driver's renderer string ("llvmpipe (LLVM 15.0.6, 256 bits)"), empty without a context.
std::string RendererName();

}  // namespace gl
