// The objects behind window handles and the table that owns them. Internal to the window system.
//
// Windows, dialogs and dialog controls are all WindowObjects. Their fields are read and written on
// the main thread only; other threads may only ask whether a handle is live, which kind it is and
// which SDL window it has, all under the table's lock.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/resources.h"
#include "platform/win32/win32.h"

namespace platform::win32::detail {

enum class WindowKind { kTopLevel, kDialog, kControl };

struct ListItem {
  std::string text;
  LPARAM data = 0;
};

// A modal dialog's running state.
struct DialogState {
  const DialogTemplate* source = nullptr;
  DLGPROC procedure = nullptr;
  std::vector<HWND> controls;  // template order, which is also the Tab order
  HWND focus = nullptr;
  bool ended = false;
  INT_PTR result = 0;
  bool dirty = true;
  bool initializing = false;
  bool focusSetWhileInitializing = false;
  int scale = 1;
  // Pointer interaction in progress.
  HWND pressed = nullptr;  // button held down by the mouse or the space bar
  bool pressedInside = false;
  bool pressedByKey = false;
  HWND listDrag = nullptr;   // list box whose items the mouse is sweeping over
  HWND thumbDrag = nullptr;  // list box whose scroll thumb is being dragged
  int thumbGrab = 0;         // where in the thumb it was grabbed
  int mouseX = -1, mouseY = -1;
};

}  // namespace platform::win32::detail

struct WindowObject {
  using Kind = platform::win32::detail::WindowKind;
  Kind kind = Kind::kTopLevel;
  std::string className;
  std::string title;
  // What runs the window's messages: its class's procedure for a top-level window (the default
  // procedure when the class has none), the dialog or control procedure for the others.
  WNDPROC windowProc = nullptr;
  DWORD style = 0;
  // Top-level windows: outer position and size on screen. Controls: their rectangle in the dialog's
  // client area. Dialogs: the client size. All in pixels.
  int x = 0, y = 0, width = 0, height = 0;
  HWND parent = nullptr;  // the dialog of a control, the owner of a dialog
  SDL_Window* sdlWindow = nullptr;
  bool visible = false;
  bool enabled = true;
  bool destroying = false;
  // Top-level windows: the user asked (Alt+Enter, F11) for the other of full screen and window.
  bool fullScreenToggled = false;
  // Controls.
  int controlId = 0;
  ControlKind controlKind = ControlKind::StaticText;
  DWORD controlStyle = 0;
  int bitmapId = 0;
  std::vector<platform::win32::detail::ListItem> items;
  int selection = -1;
  int topIndex = 0;
  bool checked = false;
  // Dialogs.
  std::unique_ptr<platform::win32::detail::DialogState> dialog;
};

namespace platform::win32::detail {

// The main thread owns every window and the message queue: the first thread that creates, shows or
// pumps anything claims it.
void ClaimMainThread();
bool IsMainThread();
bool HasMainThread();

// The table of windows. A destroyed window's object is kept (dead) so that a stale handle is never
// mistaken for a new window and never dangles.
HWND AddWindow(std::unique_ptr<WindowObject> window);
// The live object behind a handle, or null. Any thread may ask; only the main thread may use the
// fields beyond kind and SDL window.
WindowObject* Live(HWND window);
void MarkDead(HWND window);
void SetSdlWindowOf(HWND window, SDL_Window* sdlWindow);
std::vector<HWND> LiveTopLevelWindows();
std::vector<HWND> LiveDialogs();

// The window that has the keyboard focus (main thread).
HWND& FocusedWindow();

// The window procedure for each kind of window; main thread.
LRESULT CallWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ControlProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam);

// The dialog a control belongs to (or the dialog itself), or null.
DialogState* DialogOf(HWND window);
void MarkDirty(HWND window);
// Moves a dialog's focus off a control that can no longer take it.
void FixDialogFocus(HWND dialog);

}  // namespace platform::win32::detail
