/*
 * Keeps every window object from AddWindow until the process ends and answers whether its handle
 * still counts as live. A handle is the object's own address, so MarkDead only takes it out of the
 * live set and the address is not reused. One mutex guards the list, the set and the SDL window
 * pointers, letting other threads ask about a handle while the main thread creates and destroys
 * windows. The main thread's id is held apart, in an atomic.
 */
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "platform/win32/sdl_window.h"
#include "platform/win32/window_object.h"

namespace platform::win32::detail {
namespace {

std::atomic<std::thread::id> mainThread{};
HWND focusWindow = nullptr;

// The mutex is not recursive, so code that holds it must not call Live or another function here
// that locks.
struct WindowTable {
  std::mutex mutex;
  std::vector<std::unique_ptr<WindowObject>> all;  // live and dead, in creation order
  std::unordered_set<HWND> live;
};

WindowTable& Table() {
  // Never destroyed: timer and sound threads may still ask about windows while the process exits.
  static WindowTable* table = new WindowTable;
  return *table;
}

}  // namespace

HWND& FocusedWindow() { return focusWindow; }

void ClaimMainThread() {
  std::thread::id none{};
  // The exchange succeeds only while the id is still empty: the first caller wins and later calls
  // change nothing.
  mainThread.compare_exchange_strong(none, std::this_thread::get_id());
}

bool IsMainThread() { return mainThread.load() == std::this_thread::get_id(); }
bool HasMainThread() { return mainThread.load() != std::thread::id{}; }

HWND AddWindow(std::unique_ptr<WindowObject> window) {
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  HWND handle = window.get();
  table.all.push_back(std::move(window));
  table.live.insert(handle);
  return handle;
}

WindowObject* Live(HWND window) {
  if (window == nullptr) return nullptr;
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  // The pointer is looked up by value and not followed, so even a stale handle can be asked about.
  return table.live.count(window) != 0 ? window : nullptr;
}

void MarkDead(HWND window) {
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  table.live.erase(window);
  window->sdlWindow = nullptr;
}

void SetSdlWindowOf(HWND window, SDL_Window* sdlWindow) {
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  window->sdlWindow = sdlWindow;
}

std::vector<HWND> LiveTopLevelWindows() {
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  std::vector<HWND> result;
  for (const auto& window : table.all) {
    // Dialogs pass this test too, and LiveDialogs relies on it.
    if (window->kind != WindowKind::kControl && table.live.count(window.get()) != 0) {
      result.push_back(window.get());
    }
  }
  return result;
}

std::vector<HWND> LiveDialogs() {
  std::vector<HWND> result = LiveTopLevelWindows();
  // The lock is released by now; kind can still be read because the table keeps dead objects
  // allocated.
  std::erase_if(result, [](HWND w) { return w->kind != WindowKind::kDialog; });
  return result;
}

}  // namespace platform::win32::detail

namespace platform::win32 {

SDL_Window* GetSdlWindow(HWND window) {
  if (window == nullptr) return nullptr;
  detail::WindowTable& table = detail::Table();
  std::lock_guard lock(table.mutex);
  return table.live.count(window) != 0 ? window->sdlWindow : nullptr;
}

void ToggleFullScreen(HWND window) {
  detail::WindowTable& table = detail::Table();
  std::lock_guard lock(table.mutex);
  if (window != nullptr && table.live.count(window) != 0) {
    window->fullScreenToggled = !window->fullScreenToggled;
  }
}

bool FullScreenToggled(HWND window) {
  detail::WindowTable& table = detail::Table();
  std::lock_guard lock(table.mutex);
  return window != nullptr && table.live.count(window) != 0 && window->fullScreenToggled;
}

HWND FindWindowForSdlId(uint32_t sdlWindowId) {
  // SDL gives 0 for no window, so it must match nothing.
  if (sdlWindowId == 0) return nullptr;
  detail::WindowTable& table = detail::Table();
  std::lock_guard lock(table.mutex);
  for (const auto& window : table.all) {
    if (window->sdlWindow != nullptr && table.live.count(window.get()) != 0 &&
        SDL_GetWindowID(window->sdlWindow) == sdlWindowId) {
      return window.get();
    }
  }
  return nullptr;
}

}  // namespace platform::win32
