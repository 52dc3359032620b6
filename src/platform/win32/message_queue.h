// The main thread's message queue, seen from the rest of the window system. Internal.
#pragma once

#include "platform/win32/win32.h"

namespace platform::win32::detail {

// Runs the calls other threads are waiting for in SendMessageA; main thread.
void ServiceSentMessages();
// Takes the first posted message addressed to the window or one of its controls.
bool TakePostedMessageFor(HWND window, MSG* msg);
// Forgets queued messages for a window being destroyed and releases its waiting senders.
void ForgetWindow(HWND window);
// Dialog loops say when they sleep in SDL, so that posting from another thread wakes them.
void SetLoopWaiting(bool waiting);

}  // namespace platform::win32::detail
