/*
 * Answers the messages sent to list boxes and check boxes, and carries out what input does to
 * controls: moving the focus, selecting and scrolling rows, pressing buttons. A list keeps only
 * its items, selection and topIndex; LayoutList derives the rest from them on each call, so
 * scrolling, hit tests and drawing agree on where rows and thumb are. Changes that come in as
 * messages stay silent, while SelectListRow and PressButton also tell the parent through Notify,
 * after the new state is stored.
 */
#include "platform/win32/dialog_controls.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/bitmap_font.h"
#include "platform/win32/win32.h"

namespace platform::win32::detail {
namespace {

bool IsList(const WindowObject& control) { return control.controlKind == ControlKind::ListBox; }
bool IsCheckBox(const WindowObject& control) {
  return control.controlKind == ControlKind::AutoCheckBox;
}

// WPARAM is unsigned, so a negative row arrives as a huge value and fails this one comparison.
bool ValidRow(const WindowObject& list, WPARAM row) { return row < list.items.size(); }

// The parent gets the control's ID in the low word of wParam, the notification in the high word,
// and the control's handle in lParam.
void Notify(HWND control, WORD notification) {
  SendMessageA(control->parent, WM_COMMAND,
               MAKEWPARAM(static_cast<WORD>(control->controlId), notification),
               reinterpret_cast<LPARAM>(control));
}

// Moves topIndex only as far as needed. With 5 rows to a page and topIndex 0, selecting row 7
// gives 7 - 5 + 1 = 3, so rows 3 to 7 show and the selection is the last of them.
void ScrollIntoView(WindowObject& list) {
  if (list.selection < 0) return;
  const ListGeometry geometry = LayoutList(list);
  if (list.selection < list.topIndex) list.topIndex = list.selection;
  if (list.selection >= list.topIndex + geometry.pageRows) {
    list.topIndex = list.selection - geometry.pageRows + 1;
  }
  list.topIndex = std::clamp(list.topIndex, 0, geometry.maxTop);
}

LRESULT ListMessage(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowObject& list = *control;
  switch (message) {
    case LB_ADDSTRING: {
      const char* text = reinterpret_cast<const char*>(lParam);
      // A std::string must not be built from a null pointer, so null text becomes an empty row.
      list.items.push_back(ListItem{text != nullptr ? text : "", 0});
      MarkDirty(control);
      return static_cast<LRESULT>(list.items.size() - 1);
    }
    case LB_SETITEMDATA:
      if (!ValidRow(list, wParam)) return LB_ERR;
      list.items[wParam].data = lParam;
      return 0;
    case LB_GETITEMDATA:
      return ValidRow(list, wParam) ? list.items[wParam].data : LB_ERR;
    case LB_SETCURSEL:
      // (WPARAM)-1 clears the selection, and reports LB_ERR as the old platform did.
      if (wParam == static_cast<WPARAM>(-1)) {
        list.selection = -1;
        MarkDirty(control);
        return LB_ERR;
      }
      if (!ValidRow(list, wParam)) return LB_ERR;
      list.selection = static_cast<int>(wParam);
      // Must follow the assignment, because the scroll position is worked out from the new
      // selection.
      ScrollIntoView(list);
      MarkDirty(control);
      return list.selection;
    case LB_GETCURSEL:
      return list.selection >= 0 ? list.selection : LB_ERR;
    case LB_GETCOUNT:
      return static_cast<LRESULT>(list.items.size());
    case LB_GETTEXT: {
      // The buffer must hold the text and its terminator; a null buffer asks for the length only.
      if (!ValidRow(list, wParam)) return LB_ERR;
      const std::string& text = list.items[wParam].text;
      if (char* buffer = reinterpret_cast<char*>(lParam)) {
        // The extra byte is the terminator, which the returned length leaves out.
        std::memcpy(buffer, text.c_str(), text.size() + 1);
      }
      return static_cast<LRESULT>(text.size());
    }
    default:
      return 0;
  }
}

}  // namespace

LRESULT ControlProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowObject& object = *control;
  if (IsList(object)) return ListMessage(control, message, wParam, lParam);
  if (message == BM_GETCHECK) return IsCheckBox(object) && object.checked ? BST_CHECKED : 0;
  if (message == BM_SETCHECK && IsCheckBox(object)) {
    const bool checked = wParam == BST_CHECKED;
    // Compared before the assignment below, which would hide the difference; setting the same
    // state again causes no redraw.
    if (checked != object.checked) MarkDirty(control);
    object.checked = checked;
    return 0;
  }
  return 0;
}

// Worked example: a bordered list 100 high with a scroll bar leaves 96 for rows and a track of 96
// - 14 - 14 = 68. If a cell is 16 high, 6 rows fit, and 20 items give maxTop 14. The thumb is 68 *
// 6 / 20 = 20 long with 48 to travel, so topIndex 7 puts it 48 * 7 / 14 = 24 below the track's
// top.
ListGeometry LayoutList(const WindowObject& list) {
  ListGeometry g;
  const bool border = (list.controlStyle & kControlBorder) != 0;
  const int inset = border ? kListBorder : 0;
  g.items = RECT{list.x + inset, list.y + inset, list.x + list.width - inset,
                 list.y + list.height - inset};
  g.hasScrollBar = (list.controlStyle & kListVScroll) != 0;
  if (g.hasScrollBar) {
    const LONG barLeft = std::max(g.items.left, g.items.right - kScrollBarWidth);
    const LONG top = g.items.top;
    const LONG bottom = g.items.bottom;
    // In a list too short for two full arrows they share the height and the track shrinks to
    // nothing or one pixel.
    const LONG arrow = std::min<LONG>(kScrollBarWidth, (bottom - top) / 2);
    g.upArrow = RECT{barLeft, top, g.items.right, top + arrow};
    g.downArrow = RECT{barLeft, bottom - arrow, g.items.right, bottom};
    g.track = RECT{barLeft, top + arrow, g.items.right, bottom - arrow};
    // Done last, since the bar's rectangles above still need the old right edge.
    g.items.right = barLeft;
  }
  g.rowHeight = font::kCellHeight;
  const int itemsHeight = std::max<int>(0, g.items.bottom - g.items.top);
  g.pageRows = std::max(1, itemsHeight / g.rowHeight);
  const int count = static_cast<int>(list.items.size());
  g.maxTop = std::max(0, count - g.pageRows);
  const int trackLength = g.track.bottom - g.track.top;
  // maxTop above 0 also means count is above 0, so neither division below can be by zero. The
  // track test keeps the lower bound of the clamp from passing its upper one.
  if (g.hasScrollBar && g.maxTop > 0 && trackLength >= kMinimumThumb) {
    const int thumbLength =
        std::clamp(trackLength * g.pageRows / count, kMinimumThumb, trackLength);
    const int travel = trackLength - thumbLength;
    const int top = g.track.top + travel * std::clamp(list.topIndex, 0, g.maxTop) / g.maxTop;
    g.thumb = RECT{g.track.left, top, g.track.right, top + thumbLength};
    g.hasThumb = true;
  }
  return g;
}

bool CanTakeFocus(const WindowObject& control) {
  return control.visible && control.enabled && TakesClicks(control);
}

bool TakesClicks(const WindowObject& control) {
  switch (control.controlKind) {
    case ControlKind::DefPushButton:
    case ControlKind::PushButton:
    case ControlKind::ListBox:
    case ControlKind::AutoCheckBox:
      return true;
    default:
      return false;
  }
}

// Tries each control once, wrapping at the ends, and comes to `from` last, so a lone focusable
// control gets itself back. When `from` is not in the list, the search starts just outside it: at
// the first control going forward, at the last going back.
HWND NextFocus(const DialogState& state, HWND from, bool forward) {
  const auto& controls = state.controls;
  const int count = static_cast<int>(controls.size());
  if (count == 0) return nullptr;
  int start = -1;
  for (int i = 0; i < count; ++i) {
    if (controls[static_cast<size_t>(i)] == from) start = i;
  }
  if (start < 0) start = forward ? -1 : count;
  for (int step = 1; step <= count; ++step) {
    // The remainder of a negative number is negative in C++, hence the second step: with 4
    // controls, going back from 0 gives -1, then 3.
    const int i = ((start + (forward ? step : -step)) % count + count) % count;
    HWND candidate = controls[static_cast<size_t>(i)];
    if (Live(candidate) != nullptr && CanTakeFocus(*candidate)) return candidate;
  }
  return nullptr;
}

HWND FirstFocus(const DialogState& state) { return NextFocus(state, nullptr, true); }

void NotifyDoubleClick(HWND list) {
  if ((list->controlStyle & kListNotify) != 0) Notify(list, LBN_DBLCLK);
}

void SelectListRow(HWND list, int row) {
  WindowObject& object = *list;
  if (object.items.empty()) return;
  row = std::clamp(row, 0, static_cast<int>(object.items.size()) - 1);
  const bool changed = row != object.selection;
  object.selection = row;
  ScrollIntoView(object);
  MarkDirty(list);
  // Sent last, so a handler that asks for the selection reads the new row.
  if (changed && (object.controlStyle & kListNotify) != 0) Notify(list, LBN_SELCHANGE);
}

// Accepts a top outside the range, so callers can add or subtract rows without checking the ends.
void ScrollListTo(HWND list, int top) {
  const ListGeometry geometry = LayoutList(*list);
  top = std::clamp(top, 0, geometry.maxTop);
  if (top != list->topIndex) MarkDirty(list);
  list->topIndex = top;
}

int ListRowAt(const WindowObject& list, int y) {
  if (list.items.empty()) return -1;
  const ListGeometry g = LayoutList(list);
  const int offset = y - g.items.top;
  // Division rounds toward zero, so a point just above the rows would count as row 0. The explicit
  // -1 gives the row before topIndex instead, which lets a drag above the list scroll it up.
  const int row = offset < 0 ? -1 : offset / g.rowHeight;
  return std::clamp(list.topIndex + row, 0, static_cast<int>(list.items.size()) - 1);
}

// A check box toggles before the notification, so a handler that reads the check sees the new
// state.
void PressButton(HWND button) {
  if (IsCheckBox(*button)) {
    button->checked = !button->checked;
    MarkDirty(button);
  }
  Notify(button, BN_CLICKED);
}

}  // namespace platform::win32::detail
