// Drawing a dialog and feeding it a user's input. Internal to the window system; main thread only.
#pragma once

#include <SDL.h>

#include "platform/win32/canvas.h"
#include "platform/win32/window_object.h"

namespace platform::win32::detail {

constexpr uint32_t kFaceColor = 0xFFC0C0C0;
constexpr uint32_t kLightColor = 0xFFFFFFFF;
constexpr uint32_t kShadowColor = 0xFF808080;
constexpr uint32_t kDarkColor = 0xFF000000;
constexpr uint32_t kTextColor = 0xFF000000;
constexpr uint32_t kWindowColor = 0xFFFFFFFF;
constexpr uint32_t kTrackColor = 0xFFE0E0E0;
constexpr uint32_t kSelectionColor = 0xFF000080;
constexpr uint32_t kSelectionTextColor = 0xFFFFFFFF;

// Draws the whole dialog: face, then every visible control in template order.
void PaintDialog(HWND dialog, Canvas& canvas);

// One SDL event addressed to the dialog's window; mouse positions are in screen pixels of the
// window and are divided by the dialog's scale.
void HandleDialogEvent(HWND dialog, const SDL_Event& event);

}  // namespace platform::win32::detail
