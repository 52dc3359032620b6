// MIDASconfig: our own small set-up dialog, shown through the dialog engine.
#include "platform/sound/config_dialog.h"

#include "platform/clock/clock.h"
#include "platform/options.h"
#include "platform/sound/midas.h"
#include "platform/sound/output_device.h"
#include "platform/sound/sound.h"
#include "platform/win32/resources.h"

namespace platform::sound {
namespace {

const DialogControl kControls[] = {
    {IDC_STATIC, ControlKind::StaticText, "Mixing rate", 7, 7, 60, 8, 0, 0},
    {kSoundConfigRateList, ControlKind::ListBox, "", 7, 18, 60, 56,
     kListNotify | kListVScroll | kControlBorder, 0},
    {IDC_STATIC, ControlKind::StaticText, "Buffer length", 74, 7, 60, 8, 0, 0},
    {kSoundConfigBufferList, ControlKind::ListBox, "", 74, 18, 60, 56,
     kListNotify | kListVScroll | kControlBorder, 0},
    {IDC_STATIC, ControlKind::StaticText, "Output device", 7, 80, 127, 8, 0, 0},
    {kSoundConfigDeviceList, ControlKind::ListBox, "", 7, 91, 187, 40,
     kListNotify | kListVScroll | kControlBorder, 0},
    {IDOK, ControlKind::DefPushButton, "OK", 144, 18, 50, 14, 0, 0},
    {IDCANCEL, ControlKind::PushButton, "Cancel", 144, 36, 50, 14, 0, 0},
};

// The size leaves a margin of 7 after the device list, the control furthest right and down: 7 +
// 187 + 7 = 201 wide, 91 + 40 + 7 = 138 high.
const DialogTemplate kTemplate = {kSoundConfigDialogId,
                                  "Sound setup",
                                  "MS Sans Serif",
                                  8,
                                  201,
                                  138,
                                  kDialogCentered | kDialogCaptionAndSysMenu,
                                  kControls,
                                  static_cast<int>(sizeof(kControls) / sizeof(kControls[0]))};

// The dialog is modal, so one set of choices at a time.
SoundConfigChoices* activeChoices = nullptr;

// Adds the labels in vector order, so that a row's number in the list box is also its index in the
// choices; sorting the box would break Selected.
void FillList(HWND dialog, int id, const std::vector<std::string>& labels, size_t selected) {
  for (const std::string& label : labels) {
    SendDlgItemMessageA(dialog, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
  }
  SendDlgItemMessageA(dialog, id, LB_SETCURSEL, selected, 0);
}

// Reads the selected row back as an index. With no row selected LB_GETCURSEL gives LB_ERR, and the
// entry chosen before stays; the check against count keeps the result valid for the vector behind
// the list.
size_t Selected(HWND dialog, int id, size_t fallback, size_t count) {
  const LRESULT index = SendDlgItemMessageA(dialog, id, LB_GETCURSEL, 0, 0);
  if (index == LB_ERR || index < 0 || static_cast<size_t>(index) >= count) return fallback;
  return static_cast<size_t>(index);
}

// Fills the lists from activeChoices when the dialog opens and writes the selection back on OK.
// The pointer is dereferenced on every message, so it must be set before the dialog is created and
// stay set until it has closed.
INT_PTR SoundConfigProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  SoundConfigChoices& c = *activeChoices;
  if (message == WM_INITDIALOG) {
    std::vector<std::string> rates, buffers;
    for (DWORD r : c.rates) rates.push_back(RateLabel(r));
    for (DWORD b : c.buffersMs) buffers.push_back(BufferLabel(b));
    FillList(dialog, kSoundConfigRateList, rates, c.rate);
    FillList(dialog, kSoundConfigBufferList, buffers, c.buffer);
    FillList(dialog, kSoundConfigDeviceList, c.devices, c.device);
    return TRUE;
  }
  if (message == WM_COMMAND) {
    const WORD id = LOWORD(wParam);
    if (id == IDOK) {
      // The choices change only here, so Cancel leaves them as they were.
      c.rate = Selected(dialog, kSoundConfigRateList, c.rate, c.rates.size());
      c.buffer = Selected(dialog, kSoundConfigBufferList, c.buffer, c.buffersMs.size());
      c.device = Selected(dialog, kSoundConfigDeviceList, c.device, c.devices.size());
      EndDialog(dialog, IDOK);
      return TRUE;
    }
    if (id == IDCANCEL) {
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace
}  // namespace platform::sound

BOOL MIDASconfig() {
  using namespace platform::sound;
  const platform::Options& options = platform::GetOptions();
  // Headless and recorded runs have nobody to ask. A shown run's clock is virtual until its
  // picture shows, and the dialog comes before that: the clock says nothing here.
  if (options.headless || !options.recordPath.empty() || !platform::DisplayAvailable()) {
    return FALSE;
  }
  // The template is registered once per process, however often the dialog is shown.
  static bool registered = false;
  if (!registered) {
    RegisterDialogTemplate(kTemplate);
    registered = true;
  }
  // The buffer length comes from RequestedBufferMs because MIDASgetOption may open the output and
  // gives the granted length: 2048 frames at 44100 Hz would be listed as 46 ms although 60 was
  // asked for.
  SoundConfigChoices choices =
      MakeSoundConfigChoices(MIDASgetOption(MIDAS_OPTION_MIXRATE), RequestedBufferMs(),
                             ListOutputDevices(), OutputDeviceName());
  activeChoices = &choices;
  const INT_PTR result =
      DialogBoxParamA(nullptr, MAKEINTRESOURCE(kSoundConfigDialogId), nullptr, SoundConfigProc, 0);
  // The choices are a local of this call, so the pointer must not outlast it.
  activeChoices = nullptr;
  // The result is what EndDialog was given; Cancel, or a dialog that could not be shown, leaves
  // the settings alone.
  if (result != IDOK) return FALSE;
  // This only stores the settings. An output already open keeps its old ones until MIDASinit
  // compares them and opens it afresh.
  ApplySoundConfigChoices(choices);
  return TRUE;
}
