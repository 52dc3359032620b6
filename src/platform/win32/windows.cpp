// Window classes and top-level windows.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/options.h"
#include "platform/win32/automation.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/sdl_video.h"
#include "platform/win32/sdl_window.h"
#include "platform/win32/win32.h"
#include "platform/win32/window_object.h"

namespace platform::win32::detail {
namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

struct WindowClass {
  ATOM atom;
  std::string name;
  WNDPROC procedure;
};

// Class names compare without regard to case, as on the old platform.
std::string ClassKey(LPCSTR name) {
  std::string key = name;
  // The characters go through unsigned char because tolower is undefined for negative values,
  // which a plain char above 127 may have.
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return key;
}

// A class can be named by its atom, passed in place of the string pointer. Null also falls below
// the limit, so callers test for it separately.
bool IsIntegerName(LPCSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

std::map<std::string, WindowClass>& Classes() {
  static std::map<std::string, WindowClass> classes;
  return classes;
}

// Finds a class by atom or by name. The map is keyed by name, so an atom needs a scan: 0xC000
// finds the first class registered. The pointer returned stays valid as more classes are added,
// since map nodes do not move.
const WindowClass* FindClass(LPCSTR name) {
  if (name == nullptr) return nullptr;
  if (IsIntegerName(name)) {
    const auto atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    for (const auto& [key, windowClass] : Classes()) {
      if (windowClass.atom == atom) return &windowClass;
    }
    return nullptr;
  }
  const auto it = Classes().find(ClassKey(name));
  return it == Classes().end() ? nullptr : &it->second;
}

// Never destroyed: a display held in a static object removes its hook at exit.
std::vector<std::pair<int, std::function<void(SDL_Window*)>>>& WindowGoingHooks() {
  static auto* hooks = new std::vector<std::pair<int, std::function<void(SDL_Window*)>>>;
  return *hooks;
}

}  // namespace

}  // namespace platform::win32::detail

namespace platform::win32 {

// Ids count up from 1 and are not reused after a removal, so an old id cannot remove a newer hook.
int AddSdlWindowGoingHook(std::function<void(SDL_Window*)> hook) {
  static int nextId = 1;
  detail::WindowGoingHooks().emplace_back(nextId, std::move(hook));
  return nextId++;
}

void RemoveSdlWindowGoingHook(int id) {
  std::erase_if(detail::WindowGoingHooks(), [id](const auto& entry) { return entry.first == id; });
}

}  // namespace platform::win32

using namespace platform::win32::detail;

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
  ClaimMainThread();
  if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
      IsIntegerName(windowClass->lpszClassName) || windowClass->lpfnWndProc == nullptr) {
    return 0;
  }
  auto& classes = Classes();
  const std::string key = ClassKey(windowClass->lpszClassName);
  // A second registration under the same name fails and leaves the first in place; "Main" and
  // "MAIN" share one key.
  if (classes.count(key) != 0) return 0;
  static ATOM nextAtom = 0xC000;  // out of the range of integer resource names
  const ATOM atom = nextAtom++;
  classes[key] = WindowClass{atom, windowClass->lpszClassName, windowClass->lpfnWndProc};
  return atom;
}

// Builds the object, gives it an SDL window unless running headless, puts it in the table and only
// then sends WM_CREATE. Null comes back for an unknown class, a call off the main thread, an SDL
// failure or a refused WM_CREATE.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param) {
  (void)exStyle;
  (void)menu;
  (void)instance;
  (void)param;
  ClaimMainThread();
  if (!IsMainThread()) return nullptr;
  const WindowClass* windowClass = FindClass(className);
  if (windowClass == nullptr) {
    std::fprintf(stderr, "zorvak: no window class named %s\n",
                 className != nullptr && !IsIntegerName(className) ? className : "(by number)");
    return nullptr;
  }

  auto object = std::make_unique<WindowObject>();
  object->kind = WindowKind::kTopLevel;
  object->className = windowClass->name;
  object->title = windowName != nullptr ? windowName : "";
  object->windowProc = windowClass->procedure != nullptr ? windowClass->procedure : DefWindowProcA;
  object->style = style;
  // A default position is stored as 0 while SDL is told to choose its own, so these fields need
  // not match the place on screen; ClientToScreen asks SDL instead.
  object->x = x == CW_USEDEFAULT ? 0 : x;
  object->y = y == CW_USEDEFAULT ? 0 : y;
  // Zero and negative sizes take the default as well: a width of -5 becomes 640.
  object->width = width == CW_USEDEFAULT || width <= 0 ? kDefaultWidth : width;
  object->height = height == CW_USEDEFAULT || height <= 0 ? kDefaultHeight : height;
  object->parent = Live(parent);
  object->visible = (style & WS_VISIBLE) != 0;

  SDL_Window* sdlWindow = nullptr;
  // Headless windows keep a null SDL window but still receive messages, so later code has to test
  // the pointer before using it.
  if (!platform::GetOptions().headless) {
    if (!EnsureVideo()) return nullptr;
    const int sdlX = x == CW_USEDEFAULT ? SDL_WINDOWPOS_UNDEFINED : x;
    const int sdlY = y == CW_USEDEFAULT ? SDL_WINDOWPOS_UNDEFINED : y;
    Uint32 flags = object->visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    // A sizing frame: the picture follows the window's size, its aspect kept.
    if ((style & WS_THICKFRAME) != 0) flags |= SDL_WINDOW_RESIZABLE;
    // The hardware device draws into the window's own OpenGL context, which only a window made
    // for OpenGL can have; where none can be made the window is made without and the device
    // falls back to software.
    const bool forOpenGl = platform::GetOptions().device != platform::DeviceChoice::kSoftware;
    sdlWindow = SDL_CreateWindow(object->title.c_str(), sdlX, sdlY, object->width, object->height,
                                 flags | (forOpenGl ? SDL_WINDOW_OPENGL : 0));
    if (sdlWindow == nullptr && forOpenGl) {
      sdlWindow =
          SDL_CreateWindow(object->title.c_str(), sdlX, sdlY, object->width, object->height, flags);
    }
    if (sdlWindow == nullptr) {
      std::fprintf(stderr, "zorvak: cannot create a window: %s\n", SDL_GetError());
      return nullptr;
    }
    ApplyApplicationIcon(sdlWindow);
  }
  object->sdlWindow = sdlWindow;
  // The window enters the table before WM_CREATE, because calls its procedure makes with the
  // handle would otherwise find it dead.
  HWND window = AddWindow(std::move(object));

  // A procedure that refuses its WM_CREATE refuses the window.
  if (CallWindow(window, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(window);
    return nullptr;
  }
  // The procedure may have destroyed the window during WM_CREATE without returning -1; the lookup
  // then gives null instead of a dead handle.
  return Live(window);
}

// Returns whether the window was visible before the call, so FALSE does not by itself mean
// failure. Every command other than SW_HIDE shows it.
BOOL ShowWindow(HWND window, int showCommand) {
  ClaimMainThread();
  WindowObject* object = Live(window);
  if (object == nullptr || !IsMainThread()) return FALSE;
  const bool wasVisible = object->visible;
  object->visible = showCommand != SW_HIDE;
  if (object->kind == WindowKind::kControl) {
    MarkDirty(window);
    // Hiding the focused control would leave the focus where it cannot be used, so the dialog is
    // asked to move it.
    FixDialogFocus(object->parent);
  } else if (object->sdlWindow != nullptr) {
    if (object->visible) {
      SDL_ShowWindow(object->sdlWindow);
    } else {
      SDL_HideWindow(object->sdlWindow);
    }
  }
  return wasVisible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) {
  ClaimMainThread();
  // Painting happens when the window's owner presents; a dialog redraws on its own.
  return Live(window) != nullptr ? TRUE : FALSE;
}

// Null clears the focus, while a dead handle leaves it as it was. Both return the previous holder,
// or null if that window has since died.
HWND SetFocus(HWND window) {
  ClaimMainThread();
  if (!IsMainThread()) return nullptr;
  HWND previous = Live(FocusedWindow());
  WindowObject* object = Live(window);
  if (object == nullptr) {
    if (window == nullptr) FocusedWindow() = nullptr;
    return previous;
  }
  FocusedWindow() = window;
  if (object->kind == WindowKind::kControl) {
    if (DialogState* state = DialogOf(window)) {
      if (previous != window) state->dirty = true;
      state->focus = window;
      // Records that the focus was set explicitly while the dialog was still initializing.
      if (state->initializing) state->focusSetWhileInitializing = true;
    }
  } else if (object->sdlWindow != nullptr && object->visible) {
    SDL_RaiseWindow(object->sdlWindow);
  }
  return previous;
}

// Tears a window down in a fixed order: WM_DESTROY while the handle and its controls are still
// live, then the controls, the SDL window and last the handle itself.
BOOL DestroyWindow(HWND window) {
  ClaimMainThread();
  WindowObject* object = Live(window);
  if (object == nullptr || object->destroying || !IsMainThread()) return FALSE;
  // Set before the message goes out, so a procedure that calls DestroyWindow again from WM_DESTROY
  // gets FALSE and does not recurse.
  object->destroying = true;
  CallWindow(window, WM_DESTROY, 0, 0);
  if (object->dialog) {
    // Controls die with their dialog and are sent no WM_DESTROY of their own.
    for (HWND control : object->dialog->controls) {
      ForgetWindow(control);
      MarkDead(control);
    }
    object->dialog->ended = true;
  }
  if (object->sdlWindow != nullptr) {
    // Hooks run while the SDL window still exists, so they can release what they attached to it.
    // They must not add or remove hooks here, as that would change the list being walked.
    for (const auto& entry : WindowGoingHooks()) entry.second(object->sdlWindow);
    SDL_DestroyWindow(object->sdlWindow);
  }
  ForgetWindow(window);
  MarkDead(window);
  // The second test catches focus resting on a control of the dialog just destroyed, which is a
  // different handle from the dialog's.
  if (FocusedWindow() == window || Live(FocusedWindow()) == nullptr) FocusedWindow() = nullptr;
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  WindowObject* object = Live(window);
  if (object == nullptr || rect == nullptr) return FALSE;
  int width = object->width;
  int height = object->height;
  // The user may have resized a top-level window, so SDL's current size is used over the stored
  // one; dialogs and controls report their stored size.
  if (object->kind == WindowKind::kTopLevel && object->sdlWindow != nullptr) {
    SDL_GetWindowSize(object->sdlWindow, &width, &height);
  }
  *rect = RECT{0, 0, width, height};
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  WindowObject* object = Live(window);
  if (object == nullptr || point == nullptr) return FALSE;
  int originX = object->x;
  int originY = object->y;
  if (object->kind == WindowKind::kControl) {
    WindowObject* dialog = Live(object->parent);
    const int scale = dialog != nullptr && dialog->dialog ? dialog->dialog->scale : 1;
    int dialogX = 0, dialogY = 0;
    if (dialog != nullptr && dialog->sdlWindow != nullptr) {
      SDL_GetWindowPosition(dialog->sdlWindow, &dialogX, &dialogY);
    }
    // A control's place is scaled before the dialog's position is added. With the dialog at x 100,
    // scale 2 and the control at x 10, the origin is 120, and a point at 3 becomes 123.
    originX = dialogX + object->x * scale;
    originY = dialogY + object->y * scale;
  } else if (object->sdlWindow != nullptr) {
    SDL_GetWindowPosition(object->sdlWindow, &originX, &originY);
  }
  point->x += originX;
  point->y += originY;
  return TRUE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  ClaimMainThread();
  WindowObject* object = Live(window);
  if (object == nullptr || !IsMainThread()) return FALSE;
  const bool wasDisabled = !object->enabled;
  object->enabled = enable != FALSE;
  // One side says disabled and the other enabled, so they are equal exactly when the state
  // changed: disabled before and enabled now gives true on both sides. Repeating the current state
  // causes no redraw.
  if (object->kind == WindowKind::kControl && wasDisabled == object->enabled) {
    MarkDirty(window);
    FixDialogFocus(object->parent);
  }
  // The result tells whether the window was disabled before, not whether the call worked.
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
  WindowObject* object = Live(window);
  return object != nullptr && object->enabled ? TRUE : FALSE;
}

// Destroys the window on WM_CLOSE and answers 0 to everything. As 0 is not -1, a window that
// passes WM_CREATE here is accepted; a procedure that wants to stay open must keep WM_CLOSE to
// itself.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  (void)lParam;
  if (message == WM_CLOSE) DestroyWindow(window);
  return 0;
}
