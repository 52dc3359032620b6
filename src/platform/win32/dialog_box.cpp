// Modal dialogs built from templates: creation, the dialog's own loop, and the calls that read and
// change its controls.
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>

#include "platform/options.h"
#include "platform/stop_signals.h"
#include "platform/win32/automation.h"
#include "platform/win32/bitmap_font.h"
#include "platform/win32/dialog_controls.h"
#include "platform/win32/dialog_view.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/resources.h"
#include "platform/win32/sdl_video.h"
#include "platform/win32/sdl_window.h"
#include "platform/win32/window_object.h"

namespace platform::win32::detail {
namespace {

constexpr int kWaitMs = 250;  // longest sleep between looks at the message queue

// Registered answers by template id. The mutex guards the map only and is not held while an answer
// runs.
struct AnswerTable {
  std::mutex mutex;
  std::map<int, std::function<void(HWND)>> answers;
};

AnswerTable& Answers() {
  static AnswerTable table;
  return table;
}

// Returns a copy, so the lock is released before the answer is called. An answer may therefore
// replace or remove its own registration without deadlock and without destroying the function
// being run.
std::function<void(HWND)> FindAnswer(int templateId) {
  AnswerTable& table = Answers();
  std::lock_guard lock(table.mutex);
  const auto it = table.answers.find(templateId);
  return it == table.answers.end() ? nullptr : it->second;
}

// The kind check matters as much as the liveness check: controls are window objects too, but
// BuildDialog gives them no DialogState, so callers may use object->dialog only after this test.
WindowObject* LiveDialog(HWND window) {
  WindowObject* object = Live(window);
  return object != nullptr && object->kind == WindowKind::kDialog ? object : nullptr;
}

// Creates the window objects only; no SDL window exists yet and no message is sent from here. The
// dialog keeps a pointer to source, so the template must outlive it. Positions and sizes are
// converted from dialog units to unscaled pixels.
HWND BuildDialog(const DialogTemplate& source, HWND owner, DLGPROC procedure) {
  auto object = std::make_unique<WindowObject>();
  object->kind = WindowKind::kDialog;
  object->className = "#dialog";
  object->title = source.caption != nullptr ? source.caption : "";
  object->style = source.style;
  object->width = platform::win32::DialogUnitsToPixelsX(source.width);
  object->height = platform::win32::DialogUnitsToPixelsY(source.height);
  object->parent = Live(owner);
  object->dialog = std::make_unique<DialogState>();
  object->dialog->source = &source;
  object->dialog->procedure = procedure;
  object->windowProc = DialogProcedure;
  // The dialog is added first because each control needs its handle as parent.
  HWND dialog = AddWindow(std::move(object));

  for (int i = 0; i < source.controlCount && source.controls != nullptr; ++i) {
    const DialogControl& from = source.controls[i];
    auto control = std::make_unique<WindowObject>();
    control->kind = WindowKind::kControl;
    control->title = from.text != nullptr ? from.text : "";
    control->x = platform::win32::DialogUnitsToPixelsX(from.x);
    control->y = platform::win32::DialogUnitsToPixelsY(from.y);
    control->width = platform::win32::DialogUnitsToPixelsX(from.width);
    control->height = platform::win32::DialogUnitsToPixelsY(from.height);
    control->parent = dialog;
    control->visible = (from.style & kControlHidden) == 0;
    control->enabled = (from.style & kControlDisabled) == 0;
    control->controlId = from.id;
    control->controlKind = from.kind;
    control->controlStyle = from.style;
    control->bitmapId = from.bitmapId;
    control->windowProc = ControlProcedure;
    // Controls are kept in template order, which GetDlgItem relies on when an id occurs twice.
    dialog->dialog->controls.push_back(AddWindow(std::move(control)));
  }
  return dialog;
}

bool CanShowDialogs() { return !platform::GetOptions().headless && platform::DisplayAvailable(); }

// Creates the SDL window hidden; RunDialogLoop shows it, after WM_INITDIALOG has filled in the
// controls. On false the dialog has no window and the caller must discard it.
bool OpenDialogWindow(HWND dialog) {
  if (!EnsureVideo()) return false;
  DialogState& state = *dialog->dialog;
  SDL_Rect usable{0, 0, 0, 0};
  state.scale = 1;
  // Doubling needs a usable height of at least 1400 and room for three times the dialog. A dialog
  // 500 pixels high needs 1500, so at 1400 it stays at scale 1, as it does when the bounds cannot
  // be read.
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h >= 1400 &&
      usable.h >= dialog->height * 3 && usable.w >= dialog->width * 3) {
    state.scale = 2;  // keep the small font readable on a large display
  }
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if ((dialog->style & kDialogCaptionAndSysMenu) == 0) flags |= SDL_WINDOW_BORDERLESS;
  SDL_Window* window =
      SDL_CreateWindow(dialog->title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       dialog->width * state.scale, dialog->height * state.scale, flags);
  if (window == nullptr) {
    std::fprintf(stderr, "zorvak: cannot open the dialog \"%s\": %s\n", dialog->title.c_str(),
                 SDL_GetError());
    return false;
  }
  ApplyApplicationIcon(window);
  SetSdlWindowOf(dialog, window);
  return true;
}

// Paints the whole dialog at scale 1 into a temporary canvas and lets the blit enlarge it, so the
// painting code need not know the scale.
void Present(HWND dialog) {
  DialogState& state = *dialog->dialog;
  // Cleared even when there is no window or surface to paint on; a failed paint is not retried
  // until something marks the dialog dirty again.
  state.dirty = false;
  if (dialog->sdlWindow == nullptr) return;
  Canvas canvas(dialog->width, dialog->height, kFaceColor);
  PaintDialog(dialog, canvas);
  SDL_Surface* target = SDL_GetWindowSurface(dialog->sdlWindow);
  if (target == nullptr) return;
  // This surface borrows the canvas's pixels without copying them, so it must be freed before the
  // canvas goes out of scope. The blit only reads it, which is why the const_cast is acceptable.
  // The pitch is four bytes per pixel.
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint32_t*>(canvas.Pixels()), canvas.Width(), canvas.Height(), 32,
      canvas.Width() * 4, SDL_PIXELFORMAT_ARGB8888);
  if (source == nullptr) return;
  SDL_Rect to{0, 0, canvas.Width() * state.scale, canvas.Height() * state.scale};
  SDL_BlitScaled(source, nullptr, target, &to);
  SDL_FreeSurface(source);
  SDL_UpdateWindowSurface(dialog->sdlWindow);
}

// Routes one SDL event while a dialog is up: its own window's events go to it, other dialogs still
// repaint, and every other window's input is dropped.
void Route(HWND dialog, const SDL_Event& event) {
  // A wake event has done its work by ending the wait; the loop's next pass looks at the message
  // queues.
  if (event.type == WakeEventType()) return;
  // A request to quit the program cancels the current dialog only.
  if (event.type == SDL_QUIT) {
    platform::win32::SendCommand(dialog, IDCANCEL, BN_CLICKED);
    return;
  }
  uint32_t windowId = 0;
  // Each event type keeps its window id in a different member of the SDL union, so the type has to
  // be known before the id is read.
  switch (event.type) {
    case SDL_WINDOWEVENT:
      windowId = event.window.windowID;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      windowId = event.key.windowID;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      windowId = event.button.windowID;
      break;
    case SDL_MOUSEMOTION:
      windowId = event.motion.windowID;
      break;
    case SDL_MOUSEWHEEL:
      windowId = event.wheel.windowID;
      break;
    default:
      return;
  }
  HWND target = platform::win32::FindWindowForSdlId(windowId);
  if (target == dialog) {
    HandleDialogEvent(dialog, event);
  } else if (target != nullptr && target->kind == WindowKind::kDialog &&
             event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
    // Painted directly, because marking it dirty would have no effect while its own loop is not
    // running.
    Present(target);
  }
}

// Runs until EndDialog sets ended or the dialog is destroyed. Each pass handles sent and posted
// messages, repaints if needed, then waits for SDL input. The dialog must already have its SDL
// window.
void RunDialogLoop(HWND dialog) {
  DialogState& state = *dialog->dialog;
  FocusedWindow() = state.focus;
  SDL_ShowWindow(dialog->sdlWindow);
  SDL_RaiseWindow(dialog->sdlWindow);
  state.dirty = true;
  while (LiveDialog(dialog) != nullptr && !state.ended) {
    // Nothing has started yet that would need ending: a stop signal ends the program here.
    if (const int signal = platform::StopSignal(); signal != 0) {
      ExitProcess(static_cast<UINT>(platform::StopExitCode(signal)));
    }
    // Raised before the queues are looked at and kept up through the wait, then lowered while
    // input is being routed.
    SetLoopWaiting(true);
    ServiceSentMessages();
    MSG msg;
    while (!state.ended && TakePostedMessageFor(dialog, &msg)) {
      CallWindow(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    }
    // A message may just have ended or destroyed the dialog; going on would paint it again and
    // could sleep for another 250 ms.
    if (state.ended || LiveDialog(dialog) == nullptr) break;
    if (state.dirty) Present(dialog);
    SDL_Event event;
    // The timeout bounds how long a stop signal or a posted message can go unnoticed when no SDL
    // event arrives.
    const int got = SDL_WaitEventTimeout(&event, kWaitMs);
    SetLoopWaiting(false);
    if (got == 0) continue;
    Route(dialog, event);
    // Drains the events already queued before the next paint, so a burst of mouse movement costs
    // one repaint.
    while (!state.ended && LiveDialog(dialog) != nullptr && SDL_PollEvent(&event) != 0) {
      Route(dialog, event);
    }
  }
  // The break above leaves the loop with the flag still raised.
  SetLoopWaiting(false);
}

// Sends WM_INITDIALOG with the first focusable control in wParam. By Win32 convention a nonzero
// answer accepts that control as the focus, while zero means the procedure chose its own.
void Initialize(HWND dialog, LPARAM initParam) {
  DialogState& state = *dialog->dialog;
  HWND first = FirstFocus(state);
  state.focus = first;
  state.initializing = true;
  state.focusSetWhileInitializing = false;
  const LRESULT handled =
      SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam);
  state.initializing = false;
  // A focus set during the message wins even if the procedure returned nonzero.
  if (handled != 0 && !state.focusSetWhileInitializing) state.focus = first;
  // The procedure may have disabled or hidden the chosen control, so the focus is checked once
  // more.
  FixDialogFocus(dialog);
}

// A dialog that never reached its procedure goes away without WM_DESTROY.
void Discard(HWND dialog, bool initialized) {
  if (!initialized) dialog->dialog->procedure = nullptr;
  if (LiveDialog(dialog) != nullptr) DestroyWindow(dialog);
}

}  // namespace

// The procedure's result is passed on unchanged, which is how Initialize sees the answer to
// WM_INITDIALOG. For WM_CLOSE a nonzero result suppresses the Cancel command.
LRESULT DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogState& state = *dialog->dialog;
  const INT_PTR handled =
      state.procedure != nullptr ? state.procedure(dialog, message, wParam, lParam) : 0;
  // Closing a dialog's window means Cancel, which the procedure may or may not act on.
  if (handled == 0 && message == WM_CLOSE) {
    platform::win32::SendCommand(dialog, IDCANCEL, BN_CLICKED);
  }
  return handled;
}

// Accepts a dialog or one of its controls and returns the dialog's state; other windows give null,
// which makes MarkDirty do nothing for them.
DialogState* DialogOf(HWND window) {
  WindowObject* object = Live(window);
  if (object == nullptr) return nullptr;
  if (object->kind == WindowKind::kControl) object = Live(object->parent);
  return object != nullptr && object->kind == WindowKind::kDialog ? object->dialog.get() : nullptr;
}

void MarkDirty(HWND window) {
  if (DialogState* state = DialogOf(window)) state->dirty = true;
}

// Moves the focus on when the focused control is gone or can no longer take it, for example after
// being disabled. A focus that is still usable is left alone.
void FixDialogFocus(HWND dialog) {
  WindowObject* object = LiveDialog(dialog);
  if (object == nullptr) return;
  DialogState& state = *object->dialog;
  WindowObject* focus = Live(state.focus);
  if (focus != nullptr && CanTakeFocus(*focus)) return;
  state.focus = NextFocus(state, state.focus, true);
  state.dirty = true;
  // The program-wide focus follows only if it was on a control of this dialog, so repairing a
  // dialog in the background does not take the focus from another window.
  if (FocusedWindow() != nullptr && Live(FocusedWindow()) != nullptr &&
      FocusedWindow()->kind == WindowKind::kControl && FocusedWindow()->parent == dialog) {
    FocusedWindow() = state.focus;
  }
}

}  // namespace platform::win32::detail

using namespace platform::win32::detail;

// Returns only when the dialog is over: the value given to EndDialog, or 0 if it could not be
// shown or was destroyed without one. With an answer, initialization comes before any SDL window
// exists; without one, the window must open first, so a failure never reaches the procedure.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc,
                        LPARAM initParam) {
  (void)instance;
  ClaimMainThread();
  if (!IsMainThread()) return 0;
  const auto nameValue = reinterpret_cast<uintptr_t>(templateName);
  // Win32 passes a numeric template id in the pointer itself, below 0x10000; larger values are
  // addresses of names.
  if (templateName == nullptr || nameValue >= 0x10000) {
    std::fprintf(stderr, "zorvak: dialogs are known by number only\n");
    return 0;
  }
  const int templateId = static_cast<int>(nameValue);
  const DialogTemplate* source = FindDialogTemplate(templateId);
  if (source == nullptr) {
    std::fprintf(stderr, "zorvak: there is no dialog %d\n", templateId);
    return 0;
  }

  const std::function<void(HWND)> answer = FindAnswer(templateId);
  HWND dialog = BuildDialog(*source, owner, dialogProc);
  DialogState& state = *dialog->dialog;
  const char* caption = source->caption != nullptr ? source->caption : "";

  if (answer) {
    Initialize(dialog, initParam);
    // The procedure may have ended the dialog during WM_INITDIALOG, in which case there is nothing
    // left to answer.
    if (!state.ended && LiveDialog(dialog) != nullptr) answer(dialog);
  } else if (!CanShowDialogs()) {
    std::fprintf(stderr, "zorvak: there is no display to show the dialog \"%s\" on\n", caption);
    Discard(dialog, false);
    return 0;
  } else if (!OpenDialogWindow(dialog)) {
    Discard(dialog, false);
    return 0;
  } else {
    Initialize(dialog, initParam);
  }

  if (!state.ended && LiveDialog(dialog) != nullptr) {
    // An answer that left the dialog open hands it to the user.
    if (dialog->sdlWindow == nullptr) {
      if (!CanShowDialogs()) {
        std::fprintf(stderr, "zorvak: there is no display to show the dialog \"%s\" on\n", caption);
        // WM_INITDIALOG has already been delivered here, so the procedure stays attached while the
        // dialog is destroyed.
        Discard(dialog, true);
        return 0;
      }
      if (!OpenDialogWindow(dialog)) {
        Discard(dialog, true);
        return 0;
      }
    }
    RunDialogLoop(dialog);
  }
  // The result is taken before Discard destroys the dialog that holds it.
  const INT_PTR result = state.ended ? state.result : 0;
  Discard(dialog, true);
  return result;
}

// Only records the result. The dialog and its controls stay usable for the rest of the calling
// procedure; DialogBoxParamA destroys them afterwards. A second call before that replaces the
// result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  WindowObject* object = LiveDialog(dialog);
  if (object == nullptr || !IsMainThread()) return FALSE;
  object->dialog->ended = true;
  object->dialog->result = result;
  return TRUE;
}

// With duplicate ids the first live control in template order is returned.
HWND GetDlgItem(HWND dialog, int id) {
  WindowObject* object = LiveDialog(dialog);
  if (object == nullptr) return nullptr;
  for (HWND control : object->dialog->controls) {
    if (control->controlId == id && Live(control) != nullptr) return control;
  }
  return nullptr;
}

// A missing control gives 0, so IsDlgButtonChecked reports it as unchecked.
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(dialog, id);
  return control != nullptr ? SendMessageA(control, message, wParam, lParam) : 0;
}

// Writes the text straight into the control without sending it a message. Null clears the text.
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr || !IsMainThread()) return FALSE;
  control->title = text != nullptr ? text : "";
  MarkDirty(control);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0));
}

namespace platform::win32 {

void SetDialogAutoAnswer(int templateId, std::function<void(HWND dialog)> answer) {
  AnswerTable& table = Answers();
  std::lock_guard lock(table.mutex);
  if (answer) {
    table.answers[templateId] = std::move(answer);
  } else {
    table.answers.erase(templateId);
  }
}

// The id goes in the low word and the notification in the high word: id 1001 with notification 1
// gives 0x103E9. The command is sent even if no control has this id, with lParam 0, so Cancel
// works in a dialog without a Cancel button.
LRESULT SendCommand(HWND dialog, int id, WORD notification) {
  if (LiveDialog(dialog) == nullptr) return 0;
  // The controls are the main thread's; from elsewhere the command goes without the control.
  if (!detail::IsMainThread()) {
    return SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), notification), 0);
  }
  return SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), notification),
                      reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// In pixels relative to the dialog, before GetDialogScale is applied; right and bottom are
// exclusive. Anything but a live control gives an empty rectangle.
RECT GetControlRect(HWND control) {
  WindowObject* object = Live(control);
  if (object == nullptr || object->kind != WindowKind::kControl) return RECT{0, 0, 0, 0};
  return RECT{object->x, object->y, object->x + object->width, object->y + object->height};
}

int GetDialogScale(HWND dialog) {
  WindowObject* object = LiveDialog(dialog);
  return object != nullptr ? object->dialog->scale : 1;
}

// The old platform's base units: a dialog unit is a quarter of the font's average character width
// and an eighth of its height.
int DialogUnitsToPixelsX(int units) { return units * font::kCellWidth / 4; }
// Multiplying first matters, as 12 / 8 alone would be 1. The remainder is dropped: 14 units give
// 21 pixels, 9 units give 13.
int DialogUnitsToPixelsY(int units) { return units * font::kCellHeight / 8; }

}  // namespace platform::win32
