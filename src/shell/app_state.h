// Process-wide state of the shell: what the configuration dialog chose, and the shell's entry
// points. The window, the timers and the music handles, which the sequencer and the effects read
// too, are in sequencing/demo_state.h.
#pragma once

#include <cstdint>

#include "platform/win32/win32.h"
#include "sequencing/demo_state.h"

extern HINSTANCE appInstance;
extern uint32_t windowedMode;
extern uint32_t configAccepted;
// A person answers the dialog (a shown run without --mode): the mode picked last time is
// preselected, and the one picked now kept for next time.
extern bool rememberDialogChoices;
// The settings kept: the sound set-up's output device is read back before the sound starts.
constexpr const char* kSoundDeviceSetting = "sound-device";
// Before the run, where a person answers the dialog: the drawing device last asked for with
// --device (when none is asked for now) and the sound output device, as kept.
void LoadRememberedChoices();

// The shell's entry points.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                   int showCommand);
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ConfigDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Dialog templates and bitmaps compiled into the program.
void RegisterDemoResources();

// Resource and control ids.
constexpr int kConfigDialogId = 101;
constexpr int kAboutDialogId = 104;
constexpr int kLogoBitmapId = 106;
constexpr int kOkButton = 1001;
constexpr int kCancelButton = 1002;
constexpr int kModeList = 1000;
constexpr int kConfigSoundButton = 1003;
constexpr int kScriptCheckBox = 1008;
constexpr int kWindowedCheckBox = 1009;
constexpr int kAboutButton = 1012;
