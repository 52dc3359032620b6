// The state of a run that the sequencer, the effects and the shell share: the demo window and its
// mode, the timers that drive the sequence, the music, and the one exit for fatal failures. The
// shell fills it in as it starts; everything below the shell only reads it.
#pragma once

#include <cstdint>

#include "platform/sound/midas.h"
#include "platform/timer/timer.h"
#include "platform/win32/win32.h"
#include "render/renderer.h"

extern HWND mainWindow;
extern DisplayMode chosenMode;
extern uint32_t scriptMode;
extern uint32_t soundStarted;
extern uint32_t displayReady;
extern MMRESULT dispatchTimer;
extern MMRESULT tickTimer;
extern BOOL backgroundPlay;
extern MIDASmodule musicModule;
extern MIDASmodulePlayHandle musicPlayHandle;

// The single exit for start-up failures: stops what was started, reports, ends with exit code 1.
[[noreturn]] void FatalError(const char* text);
