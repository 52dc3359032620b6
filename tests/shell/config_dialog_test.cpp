// The configuration dialog's logic, driven through the dialog engine as a user's clicks would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/user_settings.h"
#include "platform/options.h"
#include "platform/sound/output_device.h"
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
// A settings folder of the test's own as $XDG_CONFIG_HOME, with the dialog's choices remembered;
// the choices the tests change are put back.
class KeptSettings {
 public:
  explicit KeptSettings(const std::string& text)
      : home_(std::filesystem::temp_directory_path() /
              ("zorvak-settings-" + std::to_string(getpid()))) {
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_ / "zorvak");
    if (const char* saved = std::getenv("XDG_CONFIG_HOME")) saved_ = saved;
    setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    Write(text);
    rememberDialogChoices = true;
  }
  ~KeptSettings() {
    rememberDialogChoices = false;
    platform::GetOptions().device = platform::DeviceChoice::kDefault;
    platform::sound::SetOutputDeviceName("");
    if (saved_) {
      setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::remove_all(home_);
  }
  void Write(const std::string& text) const {
    std::ofstream(home_ / "zorvak" / "settings") << text;
  }
  std::string Read() const {
    std::ifstream kept(home_ / "zorvak" / "settings");
    return std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path home_;
  std::optional<std::string> saved_;
};

TEST_F(ConfigDialogTest, TheLastModePickedIsPreselectedAndKept) {
  KeptSettings settings("mode=1024x768x32\nsound-device=Speakers\n");
  platform::GetOptions().device = platform::DeviceChoice::kSoftware;  // --device software

  const std::vector<ModeInfo> modes = {{640, 480, 32, 60}, {800, 600, 16, 60}, {1024, 768, 32, 60}};
  LRESULT preselected = -1;
  Show(modes, [&](HWND dialog) {
    preselected = SendDlgItemMessageA(dialog, kModeList, LB_GETCURSEL, 0, 0);
    SendDlgItemMessageA(dialog, kModeList, LB_SETCURSEL, 1, 0);
    platform::win32::SendCommand(dialog, kOkButton, BN_CLICKED);
  });
  EXPECT_EQ(preselected, 2);
  EXPECT_EQ(settings.Read(), "device=software\nmode=800x600x16\nsound-device=Speakers\n");

  // A mode the display no longer offers leaves the usual choice; Cancel keeps nothing.
  settings.Write("mode=4000x3000x32\n");
  Show(modes, [&](HWND dialog) {
    preselected = SendDlgItemMessageA(dialog, kModeList, LB_GETCURSEL, 0, 0);
    platform::win32::SendCommand(dialog, kCancelButton, BN_CLICKED);
  });
  EXPECT_EQ(preselected, 0);
  EXPECT_EQ(settings.Read(), "mode=4000x3000x32\n");
}

// Before the run: the kept drawing device where --device names none, and the sound output device.
TEST_F(ConfigDialogTest, TheKeptDeviceAndSoundOutputAreTakenBeforeTheRun) {
  using platform::DeviceChoice;
  struct Case {
    const char* kept;
    DeviceChoice asked, expected;
  } const cases[] = {
      {"device=hardware\n", DeviceChoice::kDefault, DeviceChoice::kHardware},
      {"device=software\n", DeviceChoice::kDefault, DeviceChoice::kSoftware},
      {"device=hardware\n", DeviceChoice::kSoftware, DeviceChoice::kSoftware},  // asked wins
      {"device=warp\n", DeviceChoice::kDefault, DeviceChoice::kDefault},        // not a device
      {"", DeviceChoice::kDefault, DeviceChoice::kDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    KeptSettings settings(std::string(c.kept) + "sound-device=Speakers\n");
    platform::GetOptions().device = c.asked;
    LoadRememberedChoices();
    EXPECT_EQ(platform::GetOptions().device, c.expected);
    EXPECT_EQ(platform::sound::OutputDeviceName(), "Speakers");
  }
  // Runs nobody answers (--mode, headless, recordings) take nothing kept.
  KeptSettings settings("device=hardware\nsound-device=Speakers\n");
  rememberDialogChoices = false;
  LoadRememberedChoices();
  EXPECT_EQ(platform::GetOptions().device, DeviceChoice::kDefault);
  EXPECT_EQ(platform::sound::OutputDeviceName(), "");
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
