// The configuration dialog's logic, driven through the dialog engine as a user's clicks would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files/user_settings.h"
#include "platform/options.h"
#include "platform/win32/automation.h"
#include "shell/app_state.h"
#include "shell/fake_display.h"

namespace {

using platform::display::ModeInfo;

class ConfigDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::GetOptions().headless = true;
    RegisterDemoResources();
    chosenMode = DisplayMode{0, 0, 0};
    configAccepted = 1;
    windowedMode = scriptMode = 0;
  }
  void TearDown() override {
    platform::win32::SetDialogAutoAnswer(kConfigDialogId, nullptr);
    platform::display::SetDisplay(nullptr);
  }

  // Lists the modes, shows the dialog and lets `answer` act in it; returns the dialog's result.
  INT_PTR Show(const std::vector<ModeInfo>& modes, std::function<void(HWND)> answer) {
    FakeDisplay::Install(modes);
    TheRenderer().EnumerateModes();
    platform::win32::SetDialogAutoAnswer(kConfigDialogId, std::move(answer));
    return DialogBoxA(nullptr, MAKEINTRESOURCE(kConfigDialogId), nullptr, ConfigDialogProc);
  }

  static std::vector<std::string> ListTexts(HWND dialog) {
    std::vector<std::string> texts;
    const LRESULT count = SendDlgItemMessageA(dialog, kModeList, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      char text[64] = {};
      SendDlgItemMessageA(dialog, kModeList, LB_GETTEXT, static_cast<WPARAM>(i),
                          reinterpret_cast<LPARAM>(text));
      texts.push_back(text);
    }
    return texts;
  }
};

}  // namespace

TEST_F(ConfigDialogTest, PreselectsTheLast640x480x32AndEnablesOk) {
  const std::vector<ModeInfo> modes = {
      {800, 600, 16, 60}, {640, 480, 32, 60}, {1024, 768, 32, 60}, {640, 480, 32, 75}};
  std::vector<std::string> texts;
  LRESULT selection = -2;
  BOOL okEnabled = FALSE;
  const INT_PTR result = Show(modes, [&](HWND dialog) {
    texts = ListTexts(dialog);
    selection = SendDlgItemMessageA(dialog, kModeList, LB_GETCURSEL, 0, 0);
    okEnabled = IsWindowEnabled(GetDlgItem(dialog, kOkButton));
    platform::win32::SendCommand(dialog, kOkButton, BN_CLICKED);
  });
  EXPECT_EQ(result, 1);
  // Smallest first, the display's order kept among equals.
  EXPECT_EQ(texts,
            (std::vector<std::string>{"640x480x32", "640x480x32", "800x600x16", "1024x768x32"}));
  EXPECT_EQ(selection, 1);  // a later identical entry wins
  EXPECT_TRUE(okEnabled);
  EXPECT_EQ(chosenMode.width, 640u);
  EXPECT_EQ(chosenMode.bitsPerPixel, 32u);
  EXPECT_EQ(configAccepted, 1u);
  EXPECT_EQ(windowedMode, 0u);  // the hidden boxes read as unticked
  EXPECT_EQ(scriptMode, 0u);
}

TEST_F(ConfigDialogTest, WithoutThePreferredModeOkWaitsForASelection) {
  BOOL okBefore = TRUE;
  BOOL okAfter = FALSE;
  Show({{800, 600, 16, 60}, {1024, 768, 16, 60}}, [&](HWND dialog) {
    okBefore = IsWindowEnabled(GetDlgItem(dialog, kOkButton));
    SendDlgItemMessageA(dialog, kModeList, LB_SETCURSEL, 1, 0);
    platform::win32::SendCommand(dialog, kModeList, LBN_SELCHANGE);
    okAfter = IsWindowEnabled(GetDlgItem(dialog, kOkButton));
    platform::win32::SendCommand(dialog, kOkButton, BN_CLICKED);
  });
  EXPECT_FALSE(okBefore);
  EXPECT_TRUE(okAfter);
  EXPECT_EQ(chosenMode.width, 1024u);
  EXPECT_EQ(chosenMode.bitsPerPixel, 16u);
}

TEST_F(ConfigDialogTest, CancelLeavesNoModeAndClearsAcceptance) {
  const INT_PTR result = Show({{640, 480, 32, 60}}, [](HWND dialog) {
    platform::win32::SendCommand(dialog, kCancelButton, BN_CLICKED);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(configAccepted, 0u);
  EXPECT_EQ(chosenMode.width, 0u);
  EXPECT_EQ(chosenMode.height, 0u);
}

TEST_F(ConfigDialogTest, TickedBoxesSelectWindowedAndScriptMode) {
  Show({{640, 480, 32, 60}}, [](HWND dialog) {
    SendDlgItemMessageA(dialog, kWindowedCheckBox, BM_SETCHECK, BST_CHECKED, 0);
    SendDlgItemMessageA(dialog, kScriptCheckBox, BM_SETCHECK, BST_CHECKED, 0);
    platform::win32::SendCommand(dialog, kOkButton, BN_CLICKED);
  });
  EXPECT_EQ(windowedMode, 1u);
  EXPECT_EQ(scriptMode, 1u);
}

// Esc, the title bar's close button and Alt+F4 all send IDCANCEL: it cancels the configuration
// dialog as its Cancel button does, and closes the About box.
TEST_F(ConfigDialogTest, IdCancelCancelsTheDialogAndClosesTheAboutBox) {
  int aboutShown = 0;
  platform::win32::SetDialogAutoAnswer(kAboutDialogId, [&](HWND about) {
    ++aboutShown;
    platform::win32::SendCommand(about, IDCANCEL, BN_CLICKED);
  });
  const INT_PTR result = Show({{640, 480, 32, 60}}, [](HWND dialog) {
    platform::win32::SendCommand(dialog, kAboutButton, BN_CLICKED);
    platform::win32::SendCommand(dialog, IDCANCEL, BN_CLICKED);
  });
  platform::win32::SetDialogAutoAnswer(kAboutDialogId, nullptr);
  EXPECT_EQ(aboutShown, 1);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(configAccepted, 0u);
  EXPECT_EQ(chosenMode.width, 0u);
}

// Where a person answers the dialog, the mode picked last time is preselected while the display
// offers it, and the one picked now is kept for next time beside the other settings.
TEST_F(ConfigDialogTest, TheLastModePickedIsPreselectedAndKept) {
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("zorvak-settings-" + std::to_string(getpid()));
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home / "zorvak");
  const char* savedHome = std::getenv("XDG_CONFIG_HOME");
  const std::string restore = savedHome != nullptr ? savedHome : "";
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  std::ofstream(home / "zorvak" / "settings") << "mode=1024x768x32\nsound-device=Speakers\n";
  rememberDialogChoices = true;

  const std::vector<ModeInfo> modes = {{640, 480, 32, 60}, {800, 600, 16, 60}, {1024, 768, 32, 60}};
  LRESULT preselected = -1;
  Show(modes, [&](HWND dialog) {
    preselected = SendDlgItemMessageA(dialog, kModeList, LB_GETCURSEL, 0, 0);
    SendDlgItemMessageA(dialog, kModeList, LB_SETCURSEL, 1, 0);
    platform::win32::SendCommand(dialog, kOkButton, BN_CLICKED);
  });
  EXPECT_EQ(preselected, 2);
  std::ifstream kept(home / "zorvak" / "settings");
  const std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "mode=800x600x16\nsound-device=Speakers\n");

  // A mode the display no longer offers leaves the usual choice; Cancel keeps nothing.
  std::ofstream(home / "zorvak" / "settings") << "mode=4000x3000x32\n";
  Show(modes, [&](HWND dialog) {
    preselected = SendDlgItemMessageA(dialog, kModeList, LB_GETCURSEL, 0, 0);
    platform::win32::SendCommand(dialog, kCancelButton, BN_CLICKED);
  });
  EXPECT_EQ(preselected, 0);
  EXPECT_EQ(platform::LoadUserSetting("mode"), "4000x3000x32");

  rememberDialogChoices = false;
  if (savedHome != nullptr) {
    setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  std::filesystem::remove_all(home);
}

TEST_F(ConfigDialogTest, ADoubleClickOnAModeIsItsOk) {
  const INT_PTR result = Show({{640, 480, 32, 60}, {1024, 768, 16, 60}}, [](HWND dialog) {
    SendDlgItemMessageA(dialog, kModeList, LB_SETCURSEL, 1, 0);
    platform::win32::SendCommand(dialog, kModeList, LBN_SELCHANGE);
    platform::win32::SendCommand(dialog, kModeList, LBN_DBLCLK);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(configAccepted, 1u);
  EXPECT_EQ(chosenMode.width, 1024u);
}

// The display may list its modes largest first; the list shows them smallest first, and OK takes
// the mode of the row chosen, not the mode at that place in the display's list.
TEST_F(ConfigDialogTest, ModesAreShownSmallestFirstAndOkTakesTheModeOfTheRow) {
  std::vector<std::string> texts;
  Show({{1920, 1080, 32, 60}, {640, 480, 16, 60}, {1920, 1080, 16, 60}}, [&](HWND dialog) {
    texts = ListTexts(dialog);
    SendDlgItemMessageA(dialog, kModeList, LB_SETCURSEL, 2, 0);
    platform::win32::SendCommand(dialog, kModeList, LBN_SELCHANGE);
    platform::win32::SendCommand(dialog, kOkButton, BN_CLICKED);
  });
  EXPECT_EQ(texts, (std::vector<std::string>{"640x480x16", "1920x1080x16", "1920x1080x32"}));
  EXPECT_EQ(chosenMode.width, 1920u);
  EXPECT_EQ(chosenMode.bitsPerPixel, 32u);
}
