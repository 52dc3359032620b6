// Cursor, icons, stock objects, message boxes, the tick count and the end of the process.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/clock/clock.h"
#include "platform/options.h"
#include "platform/stop_signals.h"
#include "platform/terminal_text.h"
#include "platform/win32/sdl_video.h"
#include "platform/win32/sdl_window.h"
#include "platform/win32/win32.h"
#include "platform/win32/window_object.h"

// Cursors, icons and stock objects are tokens: the demo only hands them back to us.
struct CursorObject {
  std::string name;
};
struct IconObject {
  std::string name;
};

namespace {

std::string ResourceName(LPCSTR name) {
  if (reinterpret_cast<uintptr_t>(name) < 0x10000) {
    return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  }
  return name;
}

template <typename Object>
Object* Token(LPCSTR name) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<Object>> tokens;
  std::lock_guard lock(mutex);
  auto& token = tokens[ResourceName(name)];
  if (!token) token = std::make_unique<Object>(Object{ResourceName(name)});
  return token.get();
}

std::mutex cursorMutex;
HCURSOR currentCursor = nullptr;

}  // namespace

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  (void)instance;
  return Token<CursorObject>(name);
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  (void)instance;
  return Token<IconObject>(name);
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous;
  {
    std::lock_guard lock(cursorMutex);
    previous = currentCursor;
    currentCursor = cursor;
  }
  // SDL's cursor belongs to the thread that runs the windows.
  if (platform::win32::detail::IsMainThread() && platform::win32::detail::VideoRunning()) {
    SDL_ShowCursor(cursor != nullptr ? SDL_ENABLE : SDL_DISABLE);
  }
  return previous;
}

HGDIOBJ GetStockObject(int object) {
  constexpr int kStockObjects = 32;
  static char tokens[kStockObjects];
  if (object < 0 || object >= kStockObjects) return nullptr;
  return &tokens[object];
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const char* shownText = text != nullptr ? text : "";
  const char* shownCaption = caption != nullptr ? caption : "";
  // The box shows the text as it is; the terminal gets it with control bytes escaped.
  std::fprintf(stderr, "%s: %s\n", platform::TerminalSafe(shownCaption).c_str(),
               platform::TerminalSafe(shownText).c_str());
  std::fflush(stderr);
  if (!platform::GetOptions().headless && platform::DisplayAvailable()) {
    const Uint32 flags =
        (type & MB_ICONERROR) != 0 ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    // SDL's box waits on its own: a stop signal while it is up ends the program at once.
    platform::SetStopEndsAtOnce(true);
    SDL_ShowSimpleMessageBox(flags, shownCaption, shownText, platform::win32::GetSdlWindow(owner));
    platform::SetStopEndsAtOnce(false);
  }
  return IDOK;
}

DWORD GetTickCount() { return platform::clock::NowMs(); }

void ExitProcess(UINT exitCode) {
  std::fflush(nullptr);
  std::exit(static_cast<int>(exitCode));
}
