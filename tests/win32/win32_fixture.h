// Shared pieces of the window-system tests: a window class that records what it is sent, pushing
// SDL input, and putting the headless option back.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/options.h"
#include "platform/win32/win32.h"

namespace win32_test {

struct Received {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// A static inside an inline function gives one log for the whole program, even when several test
// files include this header.
inline std::vector<Received>& Log() {
  static std::vector<Received> log;
  return log;
}

// What the recording window procedure does after logging; by default the platform's own handling.
inline std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>& Behaviour() {
  static std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> behaviour;
  return behaviour;
}

inline LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Logged before the behaviour runs, so a message that the behaviour refuses is still on record.
  Log().push_back(Received{window, message, wParam, lParam});
  if (Behaviour()) return Behaviour()(window, message, wParam, lParam);
  return DefWindowProcA(window, message, wParam, lParam);
}

inline const char* RecordingClass() {
  // The static initialiser registers the class once per process, on first use; a second
  // registration of the same name would be refused.
  static const bool registered = [] {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.lpszClassName = "RecordingWindow";
    return RegisterClassA(&windowClass) != 0;
  }();
  (void)registered;
  return "RecordingWindow";
}

// Keeps arrival order. It also works for a destroyed window, since the handle is only compared.
inline std::vector<UINT> MessagesOf(HWND window) {
  std::vector<UINT> messages;
  for (const Received& r : Log()) {
    if (r.window == window) messages.push_back(r.message);
  }
  return messages;
}

// Takes and dispatches every waiting message; returns how many there were.
inline int PumpAll() {
  int count = 0;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ++count;
    // Quit has no window to dispatch to. It is counted, and the loop goes on until the queue is
    // empty.
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return count;
}

class Win32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHeadless_ = platform::GetOptions().headless;
    Log().clear();
    Behaviour() = nullptr;
    // Drains what an earlier test left, including a pending quit. The behaviour is cleared first,
    // so leftovers get default handling.
    PumpAll();
  }
  void TearDown() override {
    // Runs while the test's behaviour and headless value are still in force, so the windows are
    // torn down under the settings they were made with.
    for (HWND window : created_) DestroyWindow(window);
    PumpAll();
    Behaviour() = nullptr;
    platform::GetOptions().headless = savedHeadless_;
  }
  HWND Create(const char* title = "test", DWORD style = WS_OVERLAPPEDWINDOW, int w = 320,
              int h = 200) {
    HWND window = CreateWindowExA(0, RecordingClass(), title, style, 10, 20, w, h, nullptr, nullptr,
                                  nullptr, nullptr);
    // A refused window gives null and is not recorded, so TearDown sees only real handles.
    if (window != nullptr) created_.push_back(window);
    return window;
  }

 private:
  bool savedHeadless_ = false;
  std::vector<HWND> created_;
};

// SDL copies the pushed event, so the local may go out of scope; it takes effect when the queue is
// next pumped. No matching release is pushed.
inline void PushKey(uint32_t windowId, SDL_Keycode key, Uint16 mod = KMOD_NONE) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.windowID = windowId;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  event.key.keysym.mod = mod;
  SDL_PushEvent(&event);
}

// A clicks value of 2 marks the second press of a double click.
inline void PushMouseButton(uint32_t windowId, bool down, int x, int y, Uint8 clicks = 1) {
  SDL_Event event{};
  event.button.clicks = clicks;
  event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.windowID = windowId;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.button.x = x;
  event.button.y = y;
  SDL_PushEvent(&event);
}

inline void PushMouseMotion(uint32_t windowId, int x, int y) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.windowID = windowId;
  // The left button is reported as held, so this motion is a drag and not a hover.
  event.motion.state = SDL_BUTTON_LMASK;
  event.motion.x = x;
  event.motion.y = y;
  SDL_PushEvent(&event);
}

inline void PushClick(uint32_t windowId, int x, int y) {
  PushMouseButton(windowId, true, x, y);
  PushMouseButton(windowId, false, x, y);
}

inline void PushWheel(uint32_t windowId, int rows) {
  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.windowID = windowId;
  event.wheel.y = rows;
  // Normal direction means that the sign of rows is to be taken as it stands.
  event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  SDL_PushEvent(&event);
}

// Only the kind is set; data1 and data2 stay zero, so events that carry a size or position arrive
// without one.
inline void PushWindowEvent(uint32_t windowId, Uint8 what) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = windowId;
  event.window.event = what;
  SDL_PushEvent(&event);
}

}  // namespace win32_test
