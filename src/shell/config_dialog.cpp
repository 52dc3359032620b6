// The configuration dialog (display mode, the sound set-up, About) and the About box.
#include <cstdio>

#include "shell/app_state.h"

INT_PTR CALLBACK ConfigDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  if (message == WM_INITDIALOG) {
    const DisplayMode* modes = nullptr;
    const int count = TheRenderer().GetModes(&modes);
    int selection = -1;
    for (int i = 0; i < count; ++i) {
      if (modes[i].width == 640 && modes[i].height == 480 && modes[i].bitsPerPixel == 32) {
        EnableWindow(GetDlgItem(dialog, kOkButton), TRUE);
        selection = i;  // a later identical entry wins
      }
      char text[48];
      std::snprintf(text, sizeof(text), "%ix%ix%i", static_cast<int>(modes[i].width),
                    static_cast<int>(modes[i].height), static_cast<int>(modes[i].bitsPerPixel));
      const LRESULT item =
          SendDlgItemMessageA(dialog, kModeList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      SendDlgItemMessageA(dialog, kModeList, LB_SETITEMDATA, static_cast<WPARAM>(item), i);
    }
    SendDlgItemMessageA(dialog, kModeList, LB_SETCURSEL, static_cast<WPARAM>(selection), 0);
    SetFocus(GetDlgItem(dialog, kModeList));
    return FALSE;
  }
  if (message != WM_COMMAND) return FALSE;

  switch (LOWORD(wParam)) {
    case kModeList:
      if (HIWORD(wParam) == LBN_SELCHANGE) EnableWindow(GetDlgItem(dialog, kOkButton), TRUE);
      break;
    case kOkButton: {
      scriptMode =
          static_cast<uint32_t>(SendDlgItemMessageA(dialog, kScriptCheckBox, BM_GETCHECK, 0, 0));
      windowedMode =
          static_cast<uint32_t>(SendDlgItemMessageA(dialog, kWindowedCheckBox, BM_GETCHECK, 0, 0));
      const LRESULT selected = SendDlgItemMessageA(dialog, kModeList, LB_GETCURSEL, 0, 0);
      const DisplayMode* modes = nullptr;
      const int count = TheRenderer().GetModes(&modes);
      if (selected >= 0 && selected < count) chosenMode = modes[selected];
      EndDialog(dialog, 1);
      break;
    }
    case kCancelButton:
    case IDCANCEL:  // Esc, the title bar's close button, Alt+F4: the same as Cancel
      configAccepted = 0;
      EndDialog(dialog, 1);
      break;
    case kConfigSoundButton:
      MIDASconfig();
      break;
    case kAboutButton:
      if (DialogBoxA(appInstance, MAKEINTRESOURCE(kAboutDialogId), dialog, AboutDialogProc) == 0) {
        MessageBoxA(dialog, "heY", "HEY", MB_OK);
      }
      break;
    default:
      break;
  }
  return TRUE;
}

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  // Esc and the close button (IDCANCEL) close it as its OK does.
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, 1);
    return TRUE;
  }
  return FALSE;
}
