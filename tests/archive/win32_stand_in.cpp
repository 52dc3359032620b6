/*
 * Records each message box and turns process exit into a C++ exception that tests can catch.
 */
#include "win32_stand_in.h"

#include "platform/win32/win32.h"

RecordedMessageBox lastMessageBox;

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
  ++lastMessageBox.calls;
  lastMessageBox.text = text;
  lastMessageBox.caption = caption;
  return IDOK;
}

void ExitProcess(UINT exitCode) { throw ProcessExit{exitCode}; }
