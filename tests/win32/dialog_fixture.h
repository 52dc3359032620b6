// A small dialog template shaped like the configuration dialog (a notifying list, a disabled
// default button, a Cancel that is not IDCANCEL, hidden and disabled check boxes) and a recording
// procedure.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/resources.h"
#include "win32_fixture.h"

namespace dialog_test {

constexpr int kDialogId = 900;
constexpr int kInnerDialogId = 901;
constexpr int kOk = 1;
constexpr int kCancel = 1002;
constexpr int kList = 1000;
constexpr int kHiddenBox = 1009;
constexpr int kDisabledBox = 1008;
constexpr int kVisibleBox = 1010;
constexpr int kNested = 1012;
// More rows than the list can show: its 40 units make 60 pixels, 56 of them inside the 2-pixel
// border, which hold four whole rows of 12. The scrolling and Page Up checks rely on that.
constexpr int kRows = 10;

// Must run before Show, which finds the outer template by kDialogId. The tables are static because
// the templates hold pointers into them. The order of the controls matters: Tab follows it, so
// from the list the next enabled stop is the visible box, then About, then round to OK or Cancel.
inline void RegisterTemplates() {
  static const DialogControl controls[] = {
      {kOk, ControlKind::DefPushButton, "OK", 10, 120, 50, 14, kControlDisabled, 0},
      {kCancel, ControlKind::PushButton, "Cancel", 70, 120, 50, 14, 0, 0},
      {kList, ControlKind::ListBox, "", 10, 10, 100, 40,
       kListNotify | kListVScroll | kControlBorder | kListNoIntegralHeight, 0},
      {kHiddenBox, ControlKind::AutoCheckBox, "Hidden", 10, 60, 80, 8, kControlHidden, 0},
      {kDisabledBox, ControlKind::AutoCheckBox, "Disabled", 10, 72, 80, 8, kControlDisabled, 0},
      {kVisibleBox, ControlKind::AutoCheckBox, "Visible", 10, 84, 80, 8, 0, 0},
      {IDC_STATIC, ControlKind::GroupBox, "Group", 5, 2, 190, 110, 0, 0},
      {IDC_STATIC, ControlKind::StaticText, "Some words to wrap over lines", 120, 60, 60, 30, 0, 0},
      {kNested, ControlKind::PushButton, "About", 130, 120, 50, 14, 0, 0},
  };
  static const DialogTemplate outer = {kDialogId,
                                       "Test dialog",
                                       "MS Sans Serif",
                                       8,
                                       200,
                                       150,
                                       kDialogCentered | kDialogCaptionAndSysMenu,
                                       controls,
                                       static_cast<int>(std::size(controls))};
  static const DialogControl innerControls[] = {
      {IDOK, ControlKind::DefPushButton, "OK", 10, 10, 50, 14, 0, 0},
  };
  static const DialogTemplate inner = {
      kInnerDialogId, "Inner", "MS Sans Serif", 8, 80, 40, kDialogCaptionAndSysMenu,
      innerControls,  1};
  RegisterDialogTemplate(outer);
  RegisterDialogTemplate(inner);
}

// One message as the procedure received it. The id and notification are the low and high halves of
// wParam, which have that meaning only for WM_COMMAND.
struct Event {
  UINT message;
  WORD id;
  WORD notification;
  LPARAM lParam;
};

// One log for the dialogs that use RecordingDialogProc, nested ones included, in order of arrival.
// It grows until a test clears it.
inline std::vector<Event>& Events() {
  static std::vector<Event> events;
  return events;
}

// Runs after logging; its result is the procedure's.
inline std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)>& Behaviour() {
  static std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> behaviour;
  return behaviour;
}

// Logs first, so a message is on record even when Behaviour ends the dialog or opens another one.
// With no Behaviour set it returns FALSE, which leaves the message to the default handling.
inline INT_PTR CALLBACK RecordingDialogProc(HWND dialog, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  Events().push_back(Event{message, LOWORD(wParam), HIWORD(wParam), lParam});
  return Behaviour() ? Behaviour()(dialog, message, wParam, lParam) : FALSE;
}

// Fills the list with "mode i" rows carrying i * 10, selects `selected` and focuses the list.
inline void FillList(HWND dialog, int selected) {
  for (int i = 0; i < kRows; ++i) {
    const std::string text = "mode " + std::to_string(i);
    const LRESULT row =
        SendDlgItemMessageA(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendDlgItemMessageA(dialog, kList, LB_SETITEMDATA, static_cast<WPARAM>(row), i * 10);
  }
  // LB_SETCURSEL sends no LBN_SELCHANGE, so filling the list does not count as a user's choice.
  SendDlgItemMessageA(dialog, kList, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  SetFocus(GetDlgItem(dialog, kList));
}

inline std::vector<WORD> CommandsFrom(WORD id, WORD notification) {
  std::vector<WORD> found;
  for (const Event& e : Events()) {
    if (e.message == WM_COMMAND && e.id == id && e.notification == notification)
      found.push_back(id);
  }
  return found;
}

// Blocks until the dialog ends and returns the value given to EndDialog, or 0 when the dialog
// could not be shown. The initParam arrives as the lParam of WM_INITDIALOG.
inline INT_PTR Show(LPARAM initParam = 0) {
  return DialogBoxParamA(nullptr, MAKEINTRESOURCE(kDialogId), nullptr, RecordingDialogProc,
                         initParam);
}

}  // namespace dialog_test
