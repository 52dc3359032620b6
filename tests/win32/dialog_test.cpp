/*
 * Runs whole dialogs through DialogBoxParamA and checks the messages their procedure receives and
 * the result they return. Messages go to RecordingDialogProc, which logs them in Events and passes
 * them to the current Behaviour, often ConfigLike. Headless tests act through an auto-answer
 * callback; interactive ones queue SDL input while WM_INITDIALOG runs, and the dialog works
 * through it afterwards. The log, the selected rows, the behaviour and the answers are shared
 * between tests, so the fixture resets them around each one.
 */
#include <SDL.h>

#include "dialog_fixture.h"
#include "platform/win32/automation.h"
#include "platform/win32/sdl_window.h"

namespace {

using namespace dialog_test;

// The list's current row at each LBN_SELCHANGE that ConfigLike handles, in order. Reading it at
// that moment shows that the selection has already moved when the notification arrives.
std::vector<LRESULT>& SelectedRows() {
  static std::vector<LRESULT> rows;
  return rows;
}
// ConfigLike stores the check box's state here on Cancel, because the control can no longer be
// asked once Show has returned.
bool visibleBoxAtEnd = false;

class DialogTest : public win32_test::Win32Test {
 protected:
  // The base class goes first here and last in TearDown. Behaviour starts empty, so a test that
  // sets none gets FALSE for every message.
  void SetUp() override {
    Win32Test::SetUp();
    RegisterTemplates();
    Events().clear();
    SelectedRows().clear();
    visibleBoxAtEnd = false;
    Behaviour() = nullptr;
  }
  void TearDown() override {
    // Answers and behaviours may hold references to a test's local variables, so none may remain
    // registered once the test is over.
    platform::win32::SetDialogAutoAnswer(kDialogId, nullptr);
    platform::win32::SetDialogAutoAnswer(kInnerDialogId, nullptr);
    Behaviour() = nullptr;
    Win32Test::TearDown();
  }
};

// A procedure like the configuration dialog's: OK stays disabled until the selection changes, OK
// ends with 100 + the selected row, Cancel (1002) with 1, and IDCANCEL with -1 (a guard that ends
// every interactive test: the event scripts close with Esc).
INT_PTR ConfigLike(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  if (message == WM_INITDIALOG) {
    FillList(dialog, 0);
    // FALSE keeps the focus that FillList gave the list; TRUE would ask for the default focus
    // instead. The key tests depend on starting in the list.
    return FALSE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case kList:
      // Other list notifications, such as LBN_DBLCLK, change nothing here, but they are still in
      // Events for a test to count.
      if (HIWORD(wParam) == LBN_SELCHANGE) {
        EnableWindow(GetDlgItem(dialog, kOk), TRUE);
        SelectedRows().push_back(SendDlgItemMessageA(dialog, kList, LB_GETCURSEL, 0, 0));
      }
      return TRUE;
    case kOk:
      // The offset keeps a row apart from the other results: row 0 gives 100, while Cancel gives
      // 1, IDCANCEL -1 and a dialog that was not shown 0.
      EndDialog(dialog, 100 + SendDlgItemMessageA(dialog, kList, LB_GETCURSEL, 0, 0));
      return TRUE;
    case kCancel:
      // Read before EndDialog, while the control is sure to exist.
      visibleBoxAtEnd = IsDlgButtonChecked(dialog, kVisibleBox) == BST_CHECKED;
      EndDialog(dialog, 1);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, -1);
      return TRUE;
    default:
      return FALSE;
  }
}

TEST_F(DialogTest, AnsweredDialogRunsHeadlessThroughTheSameCallsAsAUser) {
  platform::GetOptions().headless = true;
  Behaviour() = ConfigLike;
  bool answered = false;
  platform::win32::SetDialogAutoAnswer(kDialogId, [&](HWND dialog) {
    answered = true;
    // A headless dialog has controls and state but no SDL window behind it.
    EXPECT_EQ(platform::win32::GetSdlWindow(dialog), nullptr);
    ASSERT_FALSE(Events().empty());
    EXPECT_EQ(Events().front().message, WM_INITDIALOG);
    EXPECT_EQ(Events().front().lParam, 1234);

    EXPECT_EQ(SendDlgItemMessageA(dialog, kList, LB_GETCOUNT, 0, 0), kRows);
    EXPECT_EQ(SendDlgItemMessageA(dialog, kList, LB_GETITEMDATA, 5, 0), 50);
    // kRows is one past the last row, so both reading its data and selecting it give LB_ERR. The
    // failed selection leaves row 0 current.
    EXPECT_EQ(SendDlgItemMessageA(dialog, kList, LB_GETITEMDATA, kRows, 0), LB_ERR);
    EXPECT_EQ(SendDlgItemMessageA(dialog, kList, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendDlgItemMessageA(dialog, kList, LB_SETCURSEL, kRows, 0), LB_ERR);
    EXPECT_EQ(SendDlgItemMessageA(dialog, kList, LB_GETCURSEL, 0, 0), 0);
    char text[32] = {};
    // The result is the text's length without its terminator: "mode 3" gives 6. A null buffer asks
    // for the length alone.
    EXPECT_EQ(SendDlgItemMessageA(dialog, kList, LB_GETTEXT, 3, reinterpret_cast<LPARAM>(text)), 6);
    EXPECT_STREQ(text, "mode 3");
    EXPECT_EQ(SendDlgItemMessageA(dialog, kList, LB_GETTEXT, 3, 0), 6) << "length only";

    // Hidden and disabled check boxes still keep the state they are given.
    EXPECT_EQ(IsDlgButtonChecked(dialog, kHiddenBox), 0u);
    SendDlgItemMessageA(dialog, kHiddenBox, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kHiddenBox), 1u);

    // Selecting a row by message is silent, so the test sends the LBN_SELCHANGE that a user's
    // click would cause. OK then ends the dialog with 100 + 7 = 107.
    SendDlgItemMessageA(dialog, kList, LB_SETCURSEL, 7, 0);
    platform::win32::SendCommand(dialog, kList, LBN_SELCHANGE);
    platform::win32::SendCommand(dialog, kOk, BN_CLICKED);
  });
  EXPECT_EQ(Show(1234), 107);
  EXPECT_TRUE(answered);
  ASSERT_FALSE(Events().empty());
  EXPECT_EQ(Events().back().message, WM_DESTROY);
  // WM_DESTROY is last, so the entry before it is the click on OK that ended the dialog.
  EXPECT_NE(Events()[Events().size() - 2].lParam, 0) << "WM_COMMAND carries the control handle";
}

TEST_F(DialogTest, HeadlessWithoutAnswerOrWithAnOpenAnswerReturnsZero) {
  platform::GetOptions().headless = true;
  testing::internal::CaptureStderr();
  // With no answer registered and no display, the dialog is given up before WM_INITDIALOG. Below,
  // an answer that does nothing gets the dialog created and initialised, but as it never calls
  // EndDialog the result is 0 again.
  EXPECT_EQ(Show(), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no display"), std::string::npos);
  EXPECT_TRUE(Events().empty()) << "the procedure never hears of a dialog that was not shown";

  platform::win32::SetDialogAutoAnswer(kDialogId, [](HWND) {});  // leaves it to the user
  testing::internal::CaptureStderr();
  EXPECT_EQ(Show(), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no display"), std::string::npos);
  ASSERT_FALSE(Events().empty());
  EXPECT_EQ(Events().front().message, WM_INITDIALOG);
}

TEST_F(DialogTest, UnknownTemplatesGiveZero) {
  testing::internal::CaptureStderr();
  // Neither a number that was not registered nor a template given by name is found. Both calls
  // return 0 without calling the procedure, and the captured error output is dropped.
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(4242), nullptr, RecordingDialogProc, 0), 0);
  EXPECT_EQ(DialogBoxParamA(nullptr, "CONFIG", nullptr, RecordingDialogProc, 0), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Events().empty());
}

TEST_F(DialogTest, DialogOpenedFromADialogReturnsItsOwnResult) {
  platform::GetOptions().headless = true;
  INT_PTR inner = -99;
  // Both dialogs share this behaviour, so it runs again inside itself while the inner dialog is
  // open. The command ids tell them apart: only the inner dialog's IDOK is pressed, and kNested
  // and kCancel belong to the outer one.
  Behaviour() = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    if (message == WM_COMMAND && LOWORD(wParam) == kNested) {
      // Returns only after the inner dialog has ended, so inner changes from -99 to 5 before
      // SendCommand comes back to the outer answer. The outer dialog stays open and later ends
      // with its own 1.
      inner =
          DialogBoxParamA(nullptr, MAKEINTRESOURCE(kInnerDialogId), dialog, RecordingDialogProc, 0);
      return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
      EndDialog(dialog, 5);
      return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == kCancel) EndDialog(dialog, 1);
    return FALSE;
  };
  platform::win32::SetDialogAutoAnswer(
      kInnerDialogId, [](HWND dialog) { platform::win32::SendCommand(dialog, IDOK, BN_CLICKED); });
  platform::win32::SetDialogAutoAnswer(kDialogId, [&](HWND dialog) {
    platform::win32::SendCommand(dialog, kNested, BN_CLICKED);
    EXPECT_EQ(inner, 5);
    platform::win32::SendCommand(dialog, kCancel, BN_CLICKED);
  });
  EXPECT_EQ(Show(), 1);
  EXPECT_EQ(inner, 5);
}

// Interactive dialogs, driven by SDL events pushed while WM_INITDIALOG runs.
class InteractiveDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // These tests need a real SDL window to receive the events, so this follows the base SetUp.
    platform::GetOptions().headless = false;
  }
  // Shows the dialog; `script` pushes the user's input once the dialog exists.
  INT_PTR Run(std::function<void(HWND dialog, uint32_t windowId)> script) {
    // ConfigLike runs first, so the list is filled and focused before the script starts. All the
    // input is queued before the dialog handles any of it, so a script can act on controls
    // directly but cannot see the effect of its own events. The script is captured by value, as
    // Behaviour keeps its own copy.
    Behaviour() = [script](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) -> INT_PTR {
      const INT_PTR handled = ConfigLike(dialog, message, wParam, lParam);
      if (message == WM_INITDIALOG) {
        SDL_Window* window = platform::win32::GetSdlWindow(dialog);
        EXPECT_NE(window, nullptr);
        if (window != nullptr) script(dialog, SDL_GetWindowID(window));
      }
      return handled;
    };
    return Show();
  }
  // Unlike CommandsFrom, this returns the whole events, for the list's selection changes only.
  static std::vector<Event> SelectionChanges() {
    std::vector<Event> found;
    for (const Event& e : Events()) {
      if (e.message == WM_COMMAND && e.id == kList && e.notification == LBN_SELCHANGE) {
        found.push_back(e);
      }
    }
    return found;
  }
};

TEST_F(InteractiveDialogTest, ArrowKeysNotifyAndEnterPressesTheDefaultButtonOnlyWhenEnabled) {
  const INT_PTR result = Run([](HWND, uint32_t id) {
    win32_test::PushKey(id, SDLK_RETURN);  // OK is still disabled: nothing
    win32_test::PushKey(id, SDLK_DOWN);
    win32_test::PushKey(id, SDLK_DOWN);
    win32_test::PushKey(id, SDLK_UP);
    win32_test::PushKey(id, SDLK_END);
    win32_test::PushKey(id, SDLK_DOWN);  // already on the last row: no change, no notification
    win32_test::PushKey(id, SDLK_PAGEUP);
    win32_test::PushKey(id, SDLK_RETURN);
    win32_test::PushKey(id, SDLK_ESCAPE);
  });
  // Rows: 1, 2, 1, 9 (End), then Page Up by the four whole rows shown: 5.
  EXPECT_EQ(result, 105);
  // Down, Down, Up, End and Page Up each move the selection. The Down on the last row would make a
  // sixth if it notified without a change.
  EXPECT_EQ(SelectionChanges().size(), 5u);
  // Two Enters were pushed, but the first came while OK was disabled. The second finds it enabled
  // by the first selection change, and the Esc after it is only the guard.
  EXPECT_EQ(CommandsFrom(kOk, BN_CLICKED).size(), 1u);
}

TEST_F(InteractiveDialogTest, TabSkipsHiddenAndDisabledControls) {
  // An expected value of 0 stands for the check box: Space toggles it without ending the dialog,
  // so the Esc that follows ends it with -1.
  struct Case {
    std::vector<std::pair<SDL_Keycode, Uint16>> keys;
    bool enableOk;
    INT_PTR expected;  // what the control that Space presses ends the dialog with
  };
  // After the list, Tab passes over the hidden and disabled boxes to the visible box, then goes to
  // About and wraps round to OK. With OK enabled, the third Tab and Space give 100 + row 0 = 100;
  // with it disabled, the focus moves on to Cancel, which gives 1.
  const Case cases[] = {
      {{{SDLK_TAB, KMOD_NONE}}, false, 0},    // list -> visible box
      {{{SDLK_TAB, KMOD_LSHIFT}}, false, 1},  // list -> Cancel
      {{{SDLK_TAB, KMOD_NONE}, {SDLK_TAB, KMOD_NONE}, {SDLK_TAB, KMOD_NONE}}, false, 1},  // past OK
      {{{SDLK_TAB, KMOD_NONE}, {SDLK_TAB, KMOD_NONE}, {SDLK_TAB, KMOD_NONE}}, true, 100},  // OK
  };
  for (const Case& c : cases) {
    // Each case looks for clicks in the log, so those of the case before must go.
    Events().clear();
    const INT_PTR result = Run([&](HWND dialog, uint32_t id) {
      if (c.enableOk) EnableWindow(GetDlgItem(dialog, kOk), TRUE);
      for (const auto& [key, mod] : c.keys) win32_test::PushKey(id, key, mod);
      win32_test::PushKey(id, SDLK_SPACE);
      win32_test::PushKey(id, SDLK_ESCAPE);
    });
    const bool boxClicked = !CommandsFrom(kVisibleBox, BN_CLICKED).empty();
    if (c.expected == 0) {
      EXPECT_TRUE(boxClicked);
      EXPECT_EQ(result, -1);
    } else {
      EXPECT_FALSE(boxClicked);
      EXPECT_EQ(result, c.expected);
    }
    EXPECT_TRUE(CommandsFrom(kHiddenBox, BN_CLICKED).empty());
    EXPECT_TRUE(CommandsFrom(kDisabledBox, BN_CLICKED).empty());
  }
}

TEST_F(InteractiveDialogTest, MouseSelectsScrollsAndPressesOnlyEnabledButtons) {
  const INT_PTR result = Run([&](HWND dialog, uint32_t id) {
    // At scale 1 the control rectangles can be used directly as mouse positions in the window.
    ASSERT_EQ(platform::win32::GetDialogScale(dialog), 1);
    const RECT list = platform::win32::GetControlRect(GetDlgItem(dialog, kList));
    const RECT ok = platform::win32::GetControlRect(GetDlgItem(dialog, kOk));
    const RECT cancel = platform::win32::GetControlRect(GetDlgItem(dialog, kCancel));
    const RECT box = platform::win32::GetControlRect(GetDlgItem(dialog, kVisibleBox));
    const int textX = list.left + 10;
    const int rowY = list.top + 2 + 6;         // middle of the first row shown
    const int barX = list.right - 2 - 7;       // middle of the scroll bar
    const int thumbY = list.top + 2 + 14 + 2;  // inside the thumb while scrolled to the top

    win32_test::PushClick(id, ok.left + 5, ok.top + 5);  // disabled: nothing
    win32_test::PushClick(id, textX, rowY + 2 * 12);     // row 2
    // The list now shows rows 3 to 6, so the same point that was row 0 selects row 3.
    win32_test::PushWheel(id, -1);                       // three rows down
    win32_test::PushClick(id, textX, rowY);              // row 3
    win32_test::PushKey(id, SDLK_HOME);                  // row 0, scrolled back
    win32_test::PushMouseButton(id, true, barX, thumbY);
    // Dragging far below the list stops at the last page. With 10 rows and four shown, its top row
    // is 10 - 4 = 6.
    win32_test::PushMouseMotion(id, barX, list.bottom + 40);
    win32_test::PushMouseButton(id, false, barX, list.bottom + 40);
    win32_test::PushClick(id, textX, rowY);  // the top row of the last page
    win32_test::PushClick(id, box.left + 4, box.top + 4);
    win32_test::PushMouseButton(id, true, cancel.left + 5, cancel.top + 5);
    win32_test::PushMouseMotion(id, cancel.right + 30, cancel.top + 5);  // slides off: no click
    win32_test::PushMouseButton(id, false, cancel.right + 30, cancel.top + 5);
    win32_test::PushClick(id, cancel.left + 5, cancel.top + 5);
    win32_test::PushKey(id, SDLK_ESCAPE);
  });
  // A 1 shows that the last click on Cancel ended the dialog; the guard Esc would have given -1.
  EXPECT_EQ(result, 1);
  // Row 2 by click, 3 after the wheel, 0 by Home and 6 after the drag. The wheel and the drag
  // scroll without selecting, so they add no entries.
  EXPECT_EQ(SelectedRows(), (std::vector<LRESULT>{2, 3, 0, 6}));
  EXPECT_TRUE(CommandsFrom(kOk, BN_CLICKED).empty());
  EXPECT_EQ(CommandsFrom(kCancel, BN_CLICKED).size(), 1u);
  EXPECT_EQ(CommandsFrom(kVisibleBox, BN_CLICKED).size(), 1u);
  EXPECT_TRUE(visibleBoxAtEnd);
}

// A double-click tells the dialog once its second click lands on the row the first selected.
TEST_F(InteractiveDialogTest, ADoubleClickOnARowNotifiesTheDialog) {
  Run([&](HWND dialog, uint32_t id) {
    const RECT list = platform::win32::GetControlRect(GetDlgItem(dialog, kList));
    const int textX = list.left + 10, rowY = list.top + 2 + 6;
    // The last argument is SDL's click count: 1 for the first press and 2 for the second. The
    // point is one row below the first, so it is row 1.
    win32_test::PushMouseButton(id, true, textX, rowY + 12, 1);
    win32_test::PushMouseButton(id, false, textX, rowY + 12, 1);
    win32_test::PushMouseButton(id, true, textX, rowY + 12, 2);
    win32_test::PushMouseButton(id, false, textX, rowY + 12, 2);
    win32_test::PushKey(id, SDLK_ESCAPE);
  });
  // The second press lands on the row already selected, so there is one selection change and one
  // LBN_DBLCLK.
  EXPECT_EQ(SelectedRows(), (std::vector<LRESULT>{1}));
  EXPECT_EQ(CommandsFrom(kList, LBN_DBLCLK).size(), 1u);
}

TEST_F(InteractiveDialogTest, ClosingTheWindowSendsCancel) {
  const INT_PTR result =
      Run([](HWND, uint32_t id) { win32_test::PushWindowEvent(id, SDL_WINDOWEVENT_CLOSE); });
  // No Esc is pushed here, so the -1 comes from the close event alone. It arrives as IDCANCEL, not
  // as the Cancel button's own 1002, which would have given 1.
  EXPECT_EQ(result, -1);
  EXPECT_EQ(CommandsFrom(IDCANCEL, BN_CLICKED).size(), 1u);
}

}  // namespace
