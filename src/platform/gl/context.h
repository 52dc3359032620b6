// The OpenGL 3.3 core context the hardware device draws with: one per process, used on the thread
// that made it. Two kinds:
// - a shown run draws into its window's own context (SDL's GL context on the demo's window, through
//   GLX or EGL as SDL offers on X11, EGL on Wayland), so finished frames are shown from the GPU and
//   no other OpenGL user shares the thread;
// - everything else (headless runs, recordings, the inspector, the tests) draws in a context made
//   through EGL on Mesa's surfaceless platform, which needs no window or display server (a GPU's
//   driver when Mesa has one, else llvmpipe).
// Whichever is made first is the process's context; the other kind is not made after it.
#pragma once

#include <string>

struct SDL_Window;

namespace gl {

// Makes the surfaceless context on first use unless a window context was made, and keeps it for
// the process; later calls report the first result. On failure, error says why (it is left alone
// on success).
bool EnsureContext(std::string* error = nullptr);

// Makes the window's own 3.3 core context (the window must have been made for OpenGL) and makes it
// the process's context, current on this thread. Swaps wait for the display's refresh when vsync
// is asked for: adaptively where the driver offers it (a late frame is shown at once rather than
// a whole refresh later), else plainly. False, with error saying why, when no such context can be
// made or a context of either kind exists already.
bool MakeWindowContext(SDL_Window* window, bool vsync, std::string* error);

// Deletes the window context again (the device gave way to the software one): the window is
// left to SDL's own presenting, and no context is made after it.
void DropWindowContext();

// The window the process's context draws into; null for the surfaceless context or none.
SDL_Window* ContextWindow();

// The swap interval in use with the window context: -1 adaptive, 1 every refresh, 0 none.
int SwapInterval();

// Makes the context current on this thread unless it already is; false without a context or when
// it cannot be made current. Every piece of our OpenGL work starts with it.
bool UseContext();

// The driver's renderer string ("llvmpipe (LLVM 15.0.6, 256 bits)"), empty without a context.
std::string RendererName();

// Whether a renderer string names an OpenGL drawn on the CPU (Mesa's llvmpipe, softpipe and swrast,
// Google's SwiftShader): there the software device is the faster one.
bool IsSoftwareRenderer(const std::string& rendererName);

}  // namespace gl
