// A user's keys and mouse on a dialog: focus moves, button presses, list selection and scrolling.
#include <algorithm>

#include "platform/win32/automation.h"
#include "platform/win32/dialog_controls.h"
#include "platform/win32/dialog_view.h"

namespace platform::win32::detail {
namespace {

constexpr int kWheelRows = 3;

// The right and bottom edges are outside, so two rectangles that share an edge, such as an arrow
// and the track, never both claim a pixel.
bool Inside(const RECT& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

bool IsButton(const WindowObject& control) {
  return control.controlKind == ControlKind::DefPushButton ||
         control.controlKind == ControlKind::PushButton ||
         control.controlKind == ControlKind::AutoCheckBox;
}

bool IsList(const WindowObject& control) { return control.controlKind == ControlKind::ListBox; }

// Live is tested first, so the fields are read only for a control it accepts.
bool Usable(HWND control) {
  return Live(control) != nullptr && control->visible && control->enabled;
}

// The control that takes a click at a point: hidden ones are not there, and group frames and
// static controls let clicks through.
HWND ControlAt(const DialogState& state, int x, int y) {
  // Where controls overlap, the first in the dialog's order wins. A disabled control is still
  // returned; MouseDown then drops the click rather than passing it to whatever lies beneath.
  for (HWND control : state.controls) {
    const WindowObject& object = *control;
    if (Live(control) == nullptr || !object.visible || !TakesClicks(object)) continue;
    if (Inside(RECT{object.x, object.y, object.x + object.width, object.y + object.height}, x, y)) {
      return control;
    }
  }
  return nullptr;
}

// Keeps the dialog's own focus and the window system's focused window the same. Only a real change
// asks for a redraw, which moves the dotted rectangle.
void Focus(DialogState& state, HWND control) {
  if (state.focus != control) state.dirty = true;
  state.focus = control;
  FocusedWindow() = control;
}

// Leaves range checks to SelectListRow: Up on row 0 passes -1 and stays on row 0, and End on an
// empty list passes -1 and does nothing. With no selection, Up and Down both pick row 0, while the
// page keys count from row 0.
void KeyOnList(HWND list, SDL_Keycode key) {
  const ListGeometry g = LayoutList(*list);
  const int count = static_cast<int>(list->items.size());
  const int current = list->selection;
  switch (key) {
    case SDLK_UP:
      SelectListRow(list, current < 0 ? 0 : current - 1);
      break;
    case SDLK_DOWN:
      SelectListRow(list, current < 0 ? 0 : current + 1);
      break;
    case SDLK_PAGEUP:
      SelectListRow(list, (current < 0 ? 0 : current) - g.pageRows);
      break;
    case SDLK_PAGEDOWN:
      SelectListRow(list, (current < 0 ? 0 : current) + g.pageRows);
      break;
    case SDLK_HOME:
      SelectListRow(list, 0);
      break;
    case SDLK_END:
      SelectListRow(list, count - 1);
      break;
    default:
      break;
  }
}

// Returns the first default button even if it is hidden or disabled; KeyDown then ignores Enter
// instead of trying another button.
HWND DefaultButton(const DialogState& state) {
  for (HWND control : state.controls) {
    if (Live(control) != nullptr && control->controlKind == ControlKind::DefPushButton) {
      return control;
    }
  }
  return nullptr;
}

// Tab, Escape, Enter and Space mean the same whichever control has the focus, so a list sees only
// the keys left over.
void KeyDown(HWND dialog, DialogState& state, const SDL_KeyboardEvent& key) {
  const SDL_Keycode code = key.keysym.sym;
  switch (code) {
    case SDLK_TAB: {
      const bool backwards = (key.keysym.mod & KMOD_SHIFT) != 0;
      if (HWND next = NextFocus(state, state.focus, !backwards)) Focus(state, next);
      return;
    }
    case SDLK_ESCAPE:
      // Sent straight to the dialog, without looking for a cancel button among its controls.
      platform::win32::SendCommand(dialog, IDCANCEL, BN_CLICKED);
      return;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: {
      HWND button = DefaultButton(state);
      if (button != nullptr && Usable(button)) PressButton(button);
      return;
    }
    case SDLK_SPACE:
      // Repeats are ignored, otherwise holding Space down would keep toggling a check box.
      if (key.repeat == 0 && state.focus != nullptr && Usable(state.focus) &&
          IsButton(*state.focus)) {
        PressButton(state.focus);
      }
      return;
    default:
      if (state.focus != nullptr && Usable(state.focus) && IsList(*state.focus)) {
        KeyOnList(state.focus, code);
      }
      return;
  }
}

// Moves a dragged thumb so that its top follows the pointer.
void DragThumb(HWND list, int y, int grab) {
  const ListGeometry g = LayoutList(*list);
  if (!g.hasThumb) return;
  const int travel = (g.track.bottom - g.track.top) - (g.thumb.bottom - g.thumb.top);
  // A thumb as long as its track has nowhere to go, and the division below would be by zero.
  if (travel <= 0) return;
  const int offset = std::clamp(y - grab - static_cast<int>(g.track.top), 0, travel);
  // The reverse of the thumb position in LayoutList, rounded to the nearest row by adding half the
  // travel. With travel 48 and maxTop 14, offset 26 gives (364 + 24) / 48 = 8, where plain
  // division would give 7.
  ScrollListTo(list, (offset * g.maxTop + travel / 2) / travel);
}

void MouseDownOnList(DialogState& state, HWND list, int x, int y, int clicks) {
  const ListGeometry g = LayoutList(*list);
  // With a scroll bar the rows end where the track begins, so this one test separates the two.
  // Everything in this branch returns without selecting a row.
  if (g.hasScrollBar && x >= g.track.left) {
    if (Inside(g.upArrow, x, y)) {
      ScrollListTo(list, list->topIndex - 1);
    } else if (Inside(g.downArrow, x, y)) {
      ScrollListTo(list, list->topIndex + 1);
    } else if (g.hasThumb && Inside(g.thumb, x, y)) {
      state.thumbDrag = list;
      // Remembers how far below the thumb's top it was gripped, so the thumb does not jump to the
      // pointer on the first move.
      state.thumbGrab = y - g.thumb.top;
    } else if (g.hasThumb && y < g.thumb.top) {
      // The arrows and the thumb have been ruled out by now, so a press above the thumb goes back
      // one page: with 6 rows to a page, from top row 10 to 4.
      ScrollListTo(list, list->topIndex - g.pageRows);
    } else if (g.hasThumb && y >= g.thumb.bottom) {
      ScrollListTo(list, list->topIndex + g.pageRows);
    }
    return;
  }
  // ListRowAt ignores x and clamps y, so without this test a press on the border would select a
  // row.
  if (!Inside(g.items, x, y)) return;
  const int row = ListRowAt(*list, y);
  if (row < 0) return;
  // The second click of a double-click on the row the first one selected.
  if (clicks >= 2 && row == list->selection) {
    NotifyDoubleClick(list);
    return;
  }
  // From here until the button is released, MouseMove makes the selection follow the pointer. A
  // double-click returns above and starts no such drag.
  state.listDrag = list;
  SelectListRow(list, row);
}

// A button is only armed here; its action waits for MouseUp. A disabled control takes neither the
// focus nor the press.
void MouseDown(DialogState& state, int x, int y, int clicks) {
  HWND control = ControlAt(state, x, y);
  if (control == nullptr || !control->enabled) return;
  Focus(state, control);
  if (IsList(*control)) {
    MouseDownOnList(state, control, x, y, clicks);
  } else {
    state.pressed = control;
    state.pressedInside = true;
    state.pressedByKey = false;
    state.dirty = true;
  }
}

void MouseMove(DialogState& state, int x, int y) {
  if (state.pressed != nullptr) {
    const WindowObject& b = *state.pressed;
    const bool inside = Inside(RECT{b.x, b.y, b.x + b.width, b.y + b.height}, x, y);
    if (inside != state.pressedInside) state.dirty = true;
    // Sliding off a held button lets it spring up, and sliding back pushes it in again; MouseUp
    // clicks only if the pointer ends inside.
    state.pressedInside = inside;
  }
  if (state.thumbDrag != nullptr && Usable(state.thumbDrag)) {
    DragThumb(state.thumbDrag, y, state.thumbGrab);
  }
  if (state.listDrag != nullptr && Usable(state.listDrag)) {
    const int row = ListRowAt(*state.listDrag, y);
    // Moving within the selected row is ignored, which saves a redraw for each small motion.
    if (row >= 0 && row != state.listDrag->selection) SelectListRow(state.listDrag, row);
  }
}

void MouseUp(DialogState& state) {
  HWND pressed = state.pressed;
  // Worked out before the fields are cleared. Usable is asked again because the control may have
  // been hidden or disabled since the press.
  const bool click = pressed != nullptr && state.pressedInside && Usable(pressed);
  state.pressed = nullptr;
  state.pressedInside = false;
  state.listDrag = nullptr;
  state.thumbDrag = nullptr;
  state.dirty = true;
  // Comes last, so the dialog's handler runs with no press or drag still recorded.
  if (click) PressButton(pressed);
}

// The list under the pointer is preferred, and the focused one is used otherwise. A positive count
// scrolls toward the start: one step from top row 10 gives 10 - 3 = 7.
void Wheel(DialogState& state, int rows) {
  HWND list = ControlAt(state, state.mouseX, state.mouseY);
  if (list == nullptr || !IsList(*list)) list = state.focus;
  if (list == nullptr || !Usable(list) || !IsList(*list)) return;
  ScrollListTo(list, list->topIndex - rows * kWheelRows);
}

}  // namespace

void HandleDialogEvent(HWND dialog, const SDL_Event& event) {
  DialogState& state = *dialog->dialog;
  // Mouse positions are divided by this to get dialog coordinates, so it must be at least 1. At
  // scale 2, x 101 becomes 50.
  const int scale = std::max(state.scale, 1);
  switch (event.type) {
    case SDL_KEYDOWN:
      KeyDown(dialog, state, event.key);
      break;
    case SDL_MOUSEBUTTONDOWN:
      state.mouseX = event.button.x / scale;
      state.mouseY = event.button.y / scale;
      if (event.button.button == SDL_BUTTON_LEFT) {
        MouseDown(state, state.mouseX, state.mouseY, event.button.clicks);
      }
      break;
    case SDL_MOUSEBUTTONUP:
      state.mouseX = event.button.x / scale;
      state.mouseY = event.button.y / scale;
      if (event.button.button == SDL_BUTTON_LEFT) {
        // Treats the release as a last move, so that whether it counts as a click depends on where
        // the button was let go, not on the previous motion event.
        MouseMove(state, state.mouseX, state.mouseY);
        MouseUp(state);
      }
      break;
    case SDL_MOUSEMOTION:
      state.mouseX = event.motion.x / scale;
      state.mouseY = event.motion.y / scale;
      MouseMove(state, state.mouseX, state.mouseY);
      break;
    case SDL_MOUSEWHEEL: {
      const int rows =
          event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
      Wheel(state, rows);
      break;
    }
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        platform::win32::SendCommand(dialog, IDCANCEL, BN_CLICKED);
      } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 event.window.event == SDL_WINDOWEVENT_SHOWN) {
        state.dirty = true;
      }
      break;
    default:
      break;
  }
}

}  // namespace platform::win32::detail
