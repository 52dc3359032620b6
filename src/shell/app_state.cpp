/*
 * Defines the shell's process-wide variables, which start out null or zero.
 */
#include "shell/app_state.h"

HINSTANCE appInstance = nullptr;
uint32_t windowedMode = 0;
uint32_t configAccepted = 0;
