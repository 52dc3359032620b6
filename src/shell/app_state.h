// Process-wide state of the shell: what the configuration dialog chose, the window, the timers and
// the music handles.
#pragma once

#include <cstdint>

#include "platform/sound/midas.h"
#include "platform/timer/timer.h"
#include "platform/win32/win32.h"
#include "render/renderer.h"

extern HINSTANCE appInstance;
extern HWND mainWindow;
extern DisplayMode chosenMode;
extern uint32_t windowedMode;
extern uint32_t scriptMode;
extern uint32_t configAccepted;
extern uint32_t soundStarted;
extern uint32_t displayReady;
extern MMRESULT dispatchTimer;
extern MMRESULT tickTimer;
extern BOOL backgroundPlay;
extern MIDASmodule musicModule;
extern MIDASmodulePlayHandle musicPlayHandle;

// The shell's entry points.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                   int showCommand);
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
[[noreturn]] void FatalError(const char* text);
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
