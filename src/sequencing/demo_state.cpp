/*
 * Defines the shared run state with zero and null defaults, so nothing counts as started yet.
 */
#include "sequencing/demo_state.h"

HWND mainWindow = nullptr;
DisplayMode chosenMode = {0, 0, 0};
uint32_t scriptMode = 0;
uint32_t soundStarted = 0;
uint32_t displayReady = 0;
MMRESULT dispatchTimer = 0;
MMRESULT tickTimer = 0;
BOOL backgroundPlay = 0;
MIDASmodule musicModule = nullptr;
MIDASmodulePlayHandle musicPlayHandle = 0;
