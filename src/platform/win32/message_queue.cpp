// The message queue: posted messages, calls sent from other threads, the quit request, and the SDL
// events turned into messages.
#include "platform/win32/message_queue.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/clock/clock.h"
#include "platform/stop_signals.h"
#include "platform/win32/automation.h"
#include "platform/win32/sdl_video.h"
#include "platform/win32/sdl_window.h"
#include "platform/win32/win32.h"
#include "platform/win32/window_object.h"

namespace platform::win32::detail {
namespace {

// A SendMessageA call from another thread, waiting for the main thread to run it.
struct SentCall {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
};

struct Queue {
  std::mutex mutex;
  std::condition_variable answered;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentCall>> sent;
  bool quitRequested = false;
  int quitCode = 0;
  // The main thread has taken WM_QUIT and has not pumped since: nobody would answer a call, so
  // calls are answered with 0 at once until it pumps again.
  bool answering = true;
  bool loopWaiting = false;
};

Queue& TheQueue() {
  // Never destroyed: other threads may still post or wait while static objects are torn down.
  static Queue* queue = new Queue;
  return *queue;
}

// Answers every waiting call with 0 (the main thread stopped pumping).
void ReleaseWaitingCallsLocked(Queue& queue) {
  for (auto& call : queue.sent) call->done = true;
  queue.sent.clear();
  queue.answered.notify_all();
}

void ReleaseAtExit() {
  Queue& queue = TheQueue();
  std::lock_guard lock(queue.mutex);
  queue.answering = false;
  ReleaseWaitingCallsLocked(queue);
}

void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Queue& queue = TheQueue();
  const DWORD now = platform::clock::NowMs();
  bool wake = false;
  {
    std::lock_guard lock(queue.mutex);
    queue.posted.push_back(MSG{window, message, wParam, lParam, now, {0, 0}});
    wake = queue.loopWaiting;
  }
  if (wake) WakeEventLoop();
}

bool IsSelfOrChild(HWND filter, HWND window) {
  if (filter == nullptr || filter == window) return true;
  WindowObject* object = Live(window);
  return object != nullptr && object->kind == WindowKind::kControl && object->parent == filter;
}

bool InRange(UINT message, UINT filterMin, UINT filterMax) {
  if (filterMin == 0 && filterMax == 0) return true;
  return message >= filterMin && message <= filterMax;
}

// The window that keyboard and window events of an SDL window belong to.
// Alt+Enter (either Enter) or F11.
bool IsFullScreenToggle(const SDL_KeyboardEvent& key) {
  const SDL_Keycode code = key.keysym.sym;
  return code == SDLK_F11 ||
         ((code == SDLK_RETURN || code == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT) != 0);
}

HWND TargetOf(uint32_t sdlWindowId) {
  HWND window = platform::win32::FindWindowForSdlId(sdlWindowId);
  if (window != nullptr) return window;
  WindowObject* focused = Live(FocusedWindow());
  return focused != nullptr && focused->kind == WindowKind::kTopLevel ? focused : nullptr;
}

// Characters of UTF-8 text, each as a code point; those beyond one byte become '?'.
void PostText(HWND window, const char* text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; bytes[i] != 0;) {
    const unsigned char lead = bytes[i];
    unsigned codePoint = lead;
    size_t length = 1;
    if (lead >= 0xC0 && lead < 0xE0) {
      length = 2;
      codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3;
      codePoint = lead & 0x0F;
    } else if (lead >= 0xF0) {
      length = 4;
      codePoint = lead & 0x07;
    }
    size_t taken = 1;
    for (; taken < length && (bytes[i + taken] & 0xC0) == 0x80; ++taken) {
      codePoint = (codePoint << 6) | (bytes[i + taken] & 0x3F);
    }
    if (taken != length || (lead >= 0x80 && lead < 0xC0)) codePoint = '?';
    Post(window, WM_CHAR, codePoint <= 0xFF ? codePoint : '?', 1);
    i += taken;
  }
}

// Keys that produce a character but no text event.
int CharacterOfKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_ESCAPE:
      return 27;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return '\r';
    case SDLK_BACKSPACE:
      return '\b';
    case SDLK_TAB:
      return '\t';
    default:
      return 0;
  }
}

// Turns waiting SDL events into messages for the top-level windows.
void PumpSdlEvents() {
  if (!VideoRunning()) return;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_KEYDOWN: {
        HWND window = TargetOf(event.key.windowID);
        if (window == nullptr) break;
        if (IsFullScreenToggle(event.key)) {
          // The window's own business, as a desktop's users expect of every program.
          if (event.key.repeat == 0) platform::win32::ToggleFullScreen(window);
          break;
        }
        // The key's code is SDL's own; the character, where there is one, is plain ASCII.
        Post(window, WM_KEYDOWN, static_cast<WPARAM>(event.key.keysym.sym), event.key.repeat);
        if (const int character = CharacterOfKey(event.key.keysym.sym)) {
          Post(window, WM_CHAR, static_cast<WPARAM>(character), event.key.repeat);
        }
        break;
      }
      case SDL_TEXTINPUT: {
        if (HWND window = TargetOf(event.text.windowID)) PostText(window, event.text.text);
        break;
      }
      case SDL_WINDOWEVENT: {
        HWND window = platform::win32::FindWindowForSdlId(event.window.windowID);
        if (window == nullptr) break;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          Post(window, WM_CLOSE, 0, 0);
        } else if (event.window.event == SDL_WINDOWEVENT_ENTER ||
                   event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          Post(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), 0);
        }
        break;
      }
      case SDL_QUIT:
        platform::win32::CloseAllWindows();
        break;
      default:
        break;
    }
  }
}

}  // namespace

void ServiceSentMessages() {
  Queue& queue = TheQueue();
  for (;;) {
    std::shared_ptr<SentCall> call;
    {
      std::lock_guard lock(queue.mutex);
      queue.answering = true;
      if (queue.sent.empty()) return;
      call = queue.sent.front();
      queue.sent.pop_front();
    }
    const LRESULT result = CallWindow(call->window, call->message, call->wParam, call->lParam);
    std::lock_guard lock(queue.mutex);
    call->result = result;
    call->done = true;
    queue.answered.notify_all();
  }
}

bool TakePostedMessageFor(HWND window, MSG* msg) {
  Queue& queue = TheQueue();
  std::lock_guard lock(queue.mutex);
  for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
    if (it->hwnd != nullptr && IsSelfOrChild(window, it->hwnd)) {
      *msg = *it;
      queue.posted.erase(it);
      return true;
    }
  }
  return false;
}

void ForgetWindow(HWND window) {
  Queue& queue = TheQueue();
  std::lock_guard lock(queue.mutex);
  std::erase_if(queue.posted, [window](const MSG& m) { return m.hwnd == window; });
  bool released = false;
  std::erase_if(queue.sent, [&](const std::shared_ptr<SentCall>& call) {
    if (call->window != window) return false;
    call->done = true;
    released = true;
    return true;
  });
  if (released) queue.answered.notify_all();
}

void SetLoopWaiting(bool waiting) {
  Queue& queue = TheQueue();
  std::lock_guard lock(queue.mutex);
  queue.loopWaiting = waiting;
}

LRESULT CallWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Each window carries its own procedure, so the queue knows no kind of window.
  WindowObject* object = Live(window);
  if (object == nullptr || object->windowProc == nullptr) return 0;
  return object->windowProc(window, message, wParam, lParam);
}

}  // namespace platform::win32::detail

using namespace platform::win32::detail;

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  ClaimMainThread();
  if (msg == nullptr || !IsMainThread()) return FALSE;
  static const bool releaseAtExitRegistered = [] { return std::atexit(ReleaseAtExit) == 0; }();
  (void)releaseAtExitRegistered;
  PumpSdlEvents();
  // A stop signal ends the run as its deadline does: every window closes, once there are some.
  if (platform::StopSignal() != 0 && !LiveTopLevelWindows().empty() &&
      platform::TakeStopRequest()) {
    platform::win32::CloseAllWindows();
  }
  ServiceSentMessages();

  Queue& queue = TheQueue();
  std::lock_guard lock(queue.mutex);
  for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
    if (!IsSelfOrChild(window, it->hwnd) || !InRange(it->message, filterMin, filterMax)) continue;
    *msg = *it;
    if ((removeFlags & PM_REMOVE) != 0) queue.posted.erase(it);
    return TRUE;
  }
  // As on the old platform, the quit request comes after every message already posted.
  if (queue.quitRequested && window == nullptr && InRange(WM_QUIT, filterMin, filterMax)) {
    *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, platform::clock::NowMs(),
               {0, 0}};
    if ((removeFlags & PM_REMOVE) != 0) {
      queue.quitRequested = false;
      queue.answering = false;
      ReleaseWaitingCallsLocked(queue);
    }
    return TRUE;
  }
  return FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
  // Characters are made when the key events are read, so there is nothing left to translate.
  return msg != nullptr && msg->message == WM_KEYDOWN ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (msg == nullptr || msg->hwnd == nullptr || !IsMainThread()) return 0;
  return CallWindow(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (IsMainThread()) return CallWindow(window, message, wParam, lParam);
  if (!HasMainThread() || Live(window) == nullptr) return 0;

  // Another thread: the call waits for the main thread's next pump (PeekMessageA, or a dialog's own
  // loop). It holds no lock while it waits, so the main thread never blocks on it; if the main
  // thread has stopped pumping (it took WM_QUIT, or the process is ending) or the window goes away,
  // the call returns 0 without running.
  Queue& queue = TheQueue();
  auto call = std::make_shared<SentCall>(SentCall{window, message, wParam, lParam});
  std::unique_lock lock(queue.mutex);
  if (!queue.answering) return 0;
  queue.sent.push_back(call);
  const bool wake = queue.loopWaiting;
  lock.unlock();
  if (wake) WakeEventLoop();
  lock.lock();
  queue.answered.wait(lock, [&] { return call->done; });
  return call->result;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window != nullptr && Live(window) == nullptr) return FALSE;
  Post(window, message, wParam, lParam);
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  Queue& queue = TheQueue();
  bool wake = false;
  {
    std::lock_guard lock(queue.mutex);
    queue.quitRequested = true;
    queue.quitCode = exitCode;
    wake = queue.loopWaiting;
  }
  if (wake) WakeEventLoop();
}

void platform::win32::CloseAllWindows() {
  for (HWND window : LiveTopLevelWindows()) PostMessageA(window, WM_CLOSE, 0, 0);
}
