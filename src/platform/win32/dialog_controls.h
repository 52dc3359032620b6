// Dialog controls: their messages, their geometry, and the actions a user's input triggers on them.
// Internal to the window system; main thread only.
#pragma once

#include "platform/win32/window_object.h"

namespace platform::win32::detail {

constexpr int kListBorder = 2;
constexpr int kScrollBarWidth = 14;
constexpr int kMinimumThumb = 6;
constexpr int kCheckBoxSize = 12;

struct ListGeometry {
  RECT items;  // where the rows are drawn
  int rowHeight = 0;
  int pageRows = 1;  // whole rows that fit
  int maxTop = 0;
  bool hasScrollBar = false;
  RECT upArrow{}, downArrow{}, track{}, thumb{};
  bool hasThumb = false;
};

ListGeometry LayoutList(const WindowObject& list);

// Visible, enabled, and a kind of control that takes the keyboard.
bool CanTakeFocus(const WindowObject& control);
bool TakesClicks(const WindowObject& control);
// The next control in Tab order that can take the focus, or null.
HWND NextFocus(const DialogState& state, HWND from, bool forward);
HWND FirstFocus(const DialogState& state);

// Selects a row (clamped to the list), scrolls it into view, and tells the dialog with
// LBN_SELCHANGE when the selection changed and the list notifies.
void SelectListRow(HWND list, int row);
// Tells a notifying list's dialog that a row was double-clicked (LBN_DBLCLK).
void NotifyDoubleClick(HWND list);
void ScrollListTo(HWND list, int top);
// The row under a point of the dialog, clamped to the rows shown; -1 for an empty list.
int ListRowAt(const WindowObject& list, int y);

// What a click on a button or check box does: a check box toggles; then BN_CLICKED.
void PressButton(HWND button);

}  // namespace platform::win32::detail
