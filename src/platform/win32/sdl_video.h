// Starting SDL's video subsystem on demand, for windows and dialogs. Internal to the window
// system, but for the check that a shown run makes first.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace platform::win32::detail {

// Starts SDL video on the calling (main) thread if it is not running; false, with the reason on
// standard error, when it cannot start.
bool EnsureVideo();
// Whether SDL video is running, started by us or by another part of the platform.
bool VideoRunning();
// Gives a new window the program's icon, where one is registered.
void ApplyApplicationIcon(SDL_Window* window);
// Wakes a dialog loop that waits for SDL events, from any thread.
void WakeEventLoop();
// The SDL event type used for waking; 0 before video has started.
uint32_t WakeEventType();

}  // namespace platform::win32::detail

namespace platform::win32 {

// Opens the window system for a shown run, so that a display named but not there is found before
// anything waits on it; false, with SDL's reason on standard error, when it cannot be opened.
bool OpenWindowSystem();

}  // namespace platform::win32
