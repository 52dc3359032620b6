// The configuration dialog (display mode, the sound set-up, About) and the About box.
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include "platform/files/user_settings.h"
#include "platform/options.h"
#include "platform/sound/output_device.h"
#include "shell/app_state.h"

bool rememberDialogChoices = false;

namespace {

constexpr const char* kModeSetting = "mode";
constexpr const char* kDeviceSetting = "device";

// The mode's text as the list shows it.
std::string ModeText(const DisplayMode& mode) {
  char text[48];
  std::snprintf(text, sizeof(text), "%ix%ix%i", static_cast<int>(mode.width),
                static_cast<int>(mode.height), static_cast<int>(mode.bitsPerPixel));
  return text;
}

}  // namespace

void LoadRememberedChoices() {
  if (!rememberDialogChoices) return;
  platform::Options& options = platform::GetOptions();
  if (options.device == platform::DeviceChoice::kDefault) {
    const auto kept = platform::DeviceChoiceNamed(platform::LoadUserSetting(kDeviceSetting));
    if (kept.has_value()) options.device = *kept;
  }
  platform::sound::SetOutputDeviceName(platform::LoadUserSetting(kSoundDeviceSetting));
}

INT_PTR CALLBACK ConfigDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  if (message == WM_INITDIALOG) {
    const DisplayMode* modes = nullptr;
    const int count = TheRenderer().GetModes(&modes);
    // Shown smallest first, each size's 16 bits before its 32, the display's order kept among
    // equals; each row's item data is its mode's index in the list, which OK reads.
    std::vector<int> order(static_cast<size_t>(std::max(count, 0)));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [modes](int a, int b) {
      return std::tie(modes[a].width, modes[a].height, modes[a].bitsPerPixel) <
             std::tie(modes[b].width, modes[b].height, modes[b].bitsPerPixel);
    });
    int selection = -1;
    const std::string remembered =
        rememberDialogChoices ? platform::LoadUserSetting(kModeSetting) : std::string();
    int rememberedSelection = -1;
    for (const int i : order) {
      const std::string text = ModeText(modes[i]);
      const LRESULT item = SendDlgItemMessageA(dialog, kModeList, LB_ADDSTRING, 0,
                                               reinterpret_cast<LPARAM>(text.c_str()));
      SendDlgItemMessageA(dialog, kModeList, LB_SETITEMDATA, static_cast<WPARAM>(item), i);
      if (modes[i].width == 640 && modes[i].height == 480 && modes[i].bitsPerPixel == 32) {
        EnableWindow(GetDlgItem(dialog, kOkButton), TRUE);
        selection = static_cast<int>(item);  // a later identical entry wins
      }
      if (rememberedSelection < 0 && text == remembered)
        rememberedSelection = static_cast<int>(item);
    }
    // The mode picked last time, while the display still offers it, comes before the usual one.
    if (rememberedSelection >= 0) {
      selection = rememberedSelection;
      EnableWindow(GetDlgItem(dialog, kOkButton), TRUE);
    }
    SendDlgItemMessageA(dialog, kModeList, LB_SETCURSEL, static_cast<WPARAM>(selection), 0);
    SetFocus(GetDlgItem(dialog, kModeList));
    return FALSE;
  }
  if (message != WM_COMMAND) return FALSE;

  switch (LOWORD(wParam)) {
    case kModeList:
      if (HIWORD(wParam) == LBN_SELCHANGE) EnableWindow(GetDlgItem(dialog, kOkButton), TRUE);
      // A double-click on a mode is its OK.
      if (HIWORD(wParam) == LBN_DBLCLK && IsWindowEnabled(GetDlgItem(dialog, kOkButton))) {
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kOkButton, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, kOkButton)));
      }
      break;
    case kOkButton: {
      scriptMode =
          static_cast<uint32_t>(SendDlgItemMessageA(dialog, kScriptCheckBox, BM_GETCHECK, 0, 0));
      windowedMode =
          static_cast<uint32_t>(SendDlgItemMessageA(dialog, kWindowedCheckBox, BM_GETCHECK, 0, 0));
      const LRESULT row = SendDlgItemMessageA(dialog, kModeList, LB_GETCURSEL, 0, 0);
      const LRESULT selected = row < 0 ? -1
                                       : SendDlgItemMessageA(dialog, kModeList, LB_GETITEMDATA,
                                                             static_cast<WPARAM>(row), 0);
      const DisplayMode* modes = nullptr;
      const int count = TheRenderer().GetModes(&modes);
      if (selected >= 0 && selected < count) {
        chosenMode = modes[selected];
        if (rememberDialogChoices) {
          platform::SaveUserSetting(kModeSetting, ModeText(chosenMode));
          // Kept with the mode it was picked with; the automatic choice leaves nothing to keep.
          const platform::DeviceChoice device = platform::GetOptions().device;
          if (device != platform::DeviceChoice::kDefault) {
            platform::SaveUserSetting(kDeviceSetting, device == platform::DeviceChoice::kHardware
                                                          ? "hardware"
                                                          : "software");
          }
        }
      }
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
      if (rememberDialogChoices) {
        platform::SaveUserSetting(kSoundDeviceSetting, platform::sound::OutputDeviceName());
      }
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
