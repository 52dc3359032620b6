// Dialog templates and bitmaps that the program registers before it shows a dialog: our stand-in
// for resources compiled into the executable. Positions and sizes are in dialog units.
#pragma once

#include <cstdint>

#include "platform/win32/win32.h"

constexpr int IDC_STATIC = -1;

enum class ControlKind {
  DefPushButton,  // the dialog's default button: Enter presses it
  PushButton,
  ListBox,
  GroupBox,
  StaticBitmap,  // shows the bitmap resource named by DialogControl::bitmapId
  StaticText,
  AutoCheckBox,
};

// Control style bits that the dialog engine honours.
constexpr DWORD kControlHidden = 0x0001;    // not drawn, takes no input
constexpr DWORD kControlDisabled = 0x0002;  // drawn greyed, takes no input
constexpr DWORD kListNotify = 0x0004;       // the list box sends LBN_SELCHANGE to the dialog
constexpr DWORD kListVScroll = 0x0008;
constexpr DWORD kControlBorder = 0x0010;
constexpr DWORD kListNoIntegralHeight = 0x0020;

struct DialogControl {
  int id;
  ControlKind kind;
  const char* text;
  int x, y, width, height;
  DWORD style;
  int bitmapId;  // StaticBitmap only
};

constexpr DWORD kDialogCentered = 0x0001;
constexpr DWORD kDialogCaptionAndSysMenu = 0x0002;

struct DialogTemplate {
  int id;
  const char* caption;
  const char* fontName;
  int fontPoints;
  int width, height;
  DWORD style;
  const DialogControl* controls;
  int controlCount;
};

// A 24-bit picture, rows top first, three bytes per pixel in the order red, green, blue.
struct BitmapResource {
  int id;
  int width, height;
  const uint8_t* rgb;
};

// The picture the standard application icon (IDI_APPLICATION) stands for: what the window system
// shows for every window and dialog of the program. RGBA, rows top first.
struct IconResource {
  int width, height;
  const uint8_t* rgba;
};

void RegisterApplicationIcon(const IconResource& icon);
const IconResource* FindApplicationIcon();

void RegisterDialogTemplate(const DialogTemplate& dialogTemplate);
void RegisterBitmapResource(const BitmapResource& bitmap);
const DialogTemplate* FindDialogTemplate(int id);
const BitmapResource* FindBitmapResource(int id);
