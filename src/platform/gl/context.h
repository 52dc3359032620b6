// The OpenGL 3.3 core context the hardware device draws with: one per process, used on the thread
// that first asks for it. Made through EGL on Mesa's surfaceless platform, so it needs no window or
// display server (a GPU's driver when Mesa has one, else llvmpipe).
//
// The window system may draw with OpenGL of its own on the same thread (SDL's renderer, through GLX
// on X11), and the GL dispatch (libglvnd) lets a thread have a current context of only one window
// API at a time: making a GLX context current while ours is fails with BadAccess, which Xlib's
// default handler turns into the end of the process. So the two take turns: whoever draws with
// SDL's OpenGL first calls ReleaseContext, and UseContext has the window system let go of its own
// (the release set below) before ours is made current again.
#pragma once

#include <string>

namespace gl {

// Makes the context on first use and keeps it for the process; later calls report the first
// result. On failure, error says why (it is left alone on success). It is not left current.
bool EnsureContext(std::string* error = nullptr);

// Makes the context current on this thread unless it already is; false without a context or when
// it cannot be made current. Every piece of our OpenGL work starts with it.
bool UseContext();

// Lets go of this thread if the context is current on it, so that another OpenGL user can draw.
void ReleaseContext();

// What UseContext (and the first making of the context) calls before making ours current when it
// is not: the other OpenGL user of the thread lets go of its own context there.
void SetOtherContextRelease(void (*release)());

// The driver's renderer string ("llvmpipe (LLVM 15.0.6, 256 bits)"), empty without a context.
std::string RendererName();

// Whether a renderer string names an OpenGL drawn on the CPU (Mesa's llvmpipe, softpipe and swrast,
// Google's SwiftShader): there the software device is the faster one.
bool IsSoftwareRenderer(const std::string& rendererName);

}  // namespace gl
