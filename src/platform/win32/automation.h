// Driving the window system without a person at the keyboard: answers registered for dialogs, the
// commands a user's clicks would send, and closing every window at once.
#pragma once

#include <functional>

#include "platform/win32/win32.h"

namespace platform::win32 {

// When the dialog with this template id is shown, DialogBoxParamA sends WM_INITDIALOG and then
// calls the answer, which drives the dialog through the calls a user's actions make. If the dialog
// has not ended afterwards it is shown to the user as usual (and fails with 0 when nothing can be
// shown). An answered dialog needs no display. An empty answer removes the registration.
void SetDialogAutoAnswer(int templateId, std::function<void(HWND dialog)> answer);

// Calls the dialog procedure with WM_COMMAND for control `id` and the notification, as a click or a
// selection change would; lParam carries the control's handle. Returns what the procedure returned.
LRESULT SendCommand(HWND dialog, int id, WORD notification);

// Posts WM_CLOSE to every top-level window and dialog. Safe from any thread.
void CloseAllWindows();

}  // namespace platform::win32
