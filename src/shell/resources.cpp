// The dialog templates and bitmaps compiled into the program.
#include "platform/win32/resources.h"

#include <iterator>

#include "shell/app_state.h"

// Drawn by the content builder at build time.
extern const int kLogoBitmapWidth;
extern const int kLogoBitmapHeight;
// The array is declared without a length, so the width and height must describe it exactly.
extern const uint8_t kLogoBitmapPixels[];
extern const int kIconBitmapSize;
extern const uint8_t kIconBitmapPixels[];

namespace {

// Both check boxes start out of sight and inactive, so they stay unreachable until some code shows
// and enables them.
constexpr DWORD kHiddenDisabled = kControlHidden | kControlDisabled;

// Each row gives id, kind, text, x, y, width, height, flags and bitmap id. The group boxes are
// nested by coordinates alone: "Video Modes" spans 47 to 169 across and 63 to 108 down, inside
// "Config" at 7 to 175 and 47 to 137. Moving a box does not move the controls drawn in it. OK
// starts disabled, so something must enable it before it can be pressed.
const DialogControl kConfigControls[] = {
    {kOkButton, ControlKind::DefPushButton, "OK", 41, 175, 50, 14, kControlDisabled, 0},
    {kCancelButton, ControlKind::PushButton, "Cancel", 115, 175, 50, 14, 0, 0},
    // Four rows tall where three were: the list fills its group box below the label.
    {kModeList, ControlKind::ListBox, "", 55, 73, 107, 33,
     kListNotify | kListVScroll | kControlBorder | kListNoIntegralHeight, 0},
    {IDC_STATIC, ControlKind::GroupBox, "Video Modes", 47, 63, 122, 45, 0, 0},
    {kConfigSoundButton, ControlKind::PushButton, "Config Midas", 101, 112, 65, 17, 0, 0},
    {IDC_STATIC, ControlKind::GroupBox, "Config", 7, 47, 168, 90, 0, 0},
    {IDC_STATIC, ControlKind::StaticBitmap, "", 33, 15, 119, 26, 0, kLogoBitmapId},
    {kWindowedCheckBox, ControlKind::AutoCheckBox, "Modo Ventana", 7, 144, 82, 8, kHiddenDisabled,
     0},
    {kScriptCheckBox, ControlKind::AutoCheckBox, "Coger del archivo", 7, 159, 82, 8,
     kHiddenDisabled, 0},
    {kAboutButton, ControlKind::PushButton, "About", 101, 147, 65, 17, 0, 0},
};

// The adjacent literals join into one string, so each piece needs its own trailing space. The
// story ends at 14 + 58 = 72 and the credits start at 78, which leaves little room for longer
// text.
const DialogControl kAboutControls[] = {
    {IDOK, ControlKind::DefPushButton, "OK", 167, 112, 50, 14, 0, 0},
    {IDC_STATIC, ControlKind::StaticText,
     "This demo grew out of a year of late nights: a cloth that would not stop waving, "
     "a ray tracer squeezed into a texture and a tune written between exams. It is not "
     "finished, but it is ours. -- Zorvak Team",
     52, 14, 156, 58, 0, 0},
    {IDC_STATIC, ControlKind::StaticText, "Code: Velgrim\nGraphics: Quellarion\nMusic: Kestrel", 57,
     78, 157, 29, 0, 0},
};

}  // namespace

// The templates are static and point at control arrays that also last for the whole run, so the
// pointers stay valid after this returns. Counts come from std::size, so a new row needs no other
// edit.
void RegisterDemoResources() {
  static const DialogTemplate config = {kConfigDialogId,
                                        "Velgrim",
                                        "MS Sans Serif",
                                        8,
                                        182,
                                        207,
                                        kDialogCentered | kDialogCaptionAndSysMenu,
                                        kConfigControls,
                                        static_cast<int>(std::size(kConfigControls))};
  static const DialogTemplate about = {kAboutDialogId,
                                       "About \"the non-finished demo\"",
                                       "MS Sans Serif",
                                       8,
                                       258,
                                       138,
                                       kDialogCentered | kDialogCaptionAndSysMenu,
                                       kAboutControls,
                                       static_cast<int>(std::size(kAboutControls))};
  RegisterDialogTemplate(config);
  RegisterDialogTemplate(about);
  // The config dialog's StaticBitmap row names this same id, which is what ties the picture to the
  // control.
  RegisterBitmapResource(
      BitmapResource{kLogoBitmapId, kLogoBitmapWidth, kLogoBitmapHeight, kLogoBitmapPixels});
  // The icon is square, so one size serves as both width and height.
  RegisterApplicationIcon(IconResource{kIconBitmapSize, kIconBitmapSize, kIconBitmapPixels});
}
