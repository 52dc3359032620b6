// What the display layer and tests need beyond the window calls themselves: the SDL window behind a
// window handle, and where a dialog's controls sit on screen.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>

#include "platform/win32/win32.h"

namespace platform::win32 {

// The SDL window behind a top-level window or a dialog shown on screen; null when headless, for
// controls and for windows that no longer exist. Safe from any thread.
SDL_Window* GetSdlWindow(HWND window);
HWND FindWindowForSdlId(uint32_t sdlWindowId);

// Alt+Enter and F11 flip a window between full screen and a window; the display shows it the other
// way from the one its device set up while this says true. Safe from any thread.
void ToggleFullScreen(HWND window);
bool FullScreenToggled(HWND window);

// Called on the main thread just before an SDL window is destroyed, so that whoever still sends it
// frames can finish first. Returns an id for RemoveSdlWindowGoingHook.
int AddSdlWindowGoingHook(std::function<void(SDL_Window*)> hook);
void RemoveSdlWindowGoingHook(int id);

// A control's rectangle in its dialog's client area, in pixels of the dialog's own drawing (before
// any scaling to the screen); all zero for anything but a live control.
RECT GetControlRect(HWND control);

// How many screen pixels one pixel of a dialog's drawing takes (1, or 2 on large displays).
int GetDialogScale(HWND dialog);

// Dialog units to pixels, from the built-in font's character cell, as dialog templates expect.
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);

}  // namespace platform::win32
