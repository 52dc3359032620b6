/*
 * Handles the demo window's messages: it hides the cursor, passes keys to playback, and shuts down
 * sound and timers when the window goes.
 */
#include "sequencing/commands.h"
#include "shell/app_state.h"
#include "shell/playback.h"

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETCURSOR:
      // Returning 1 here keeps the default handling from putting the class's arrow cursor back.
      SetCursor(nullptr);
      return 1;
    case WM_CREATE:
      SetCursor(nullptr);
      break;
    case WM_DESTROY:
      // The module is stopped before it is freed; the quit message then ends WinMain's loop with
      // code 0.
      MIDASstopModule(musicPlayHandle);
      MIDASfreeModule(musicModule);
      MIDASstopBackgroundPlay();
      MIDASclose();
      timeKillEvent(tickTimer);
      timeKillEvent(dispatchTimer);
      PostQuitMessage(0);
      return 0;
    case WM_KEYDOWN:
      if (lParam == 0 && OnPlaybackKey(wParam)) return 0;  // not on auto-repeat
      break;
    case WM_CHAR:
      if (wParam == 27) {  // Esc: fade the music out
        ResumePlayback();
        DispatchCommand(55, 0, 0, CommandSource::kKey);
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
