#include "sequencing/demo_state.h"

// The single exit for start-up failures: stops what was started, then reports.
void FatalError(const char* text) {
  if (soundStarted != 0) {
    if (musicPlayHandle != 0) MIDASstopModule(musicPlayHandle);
    if (musicModule != nullptr) MIDASfreeModule(musicModule);
    if (backgroundPlay != 0) MIDASstopBackgroundPlay();
    MIDASclose();
  }
  if (tickTimer != 0) timeKillEvent(tickTimer);
  if (dispatchTimer != 0) timeKillEvent(dispatchTimer);
  if (displayReady != 0) {
    // Shows the text on the demo window with caption "DX ERROR" and ends with exit code 1.
    TheRenderer().exitOnError = 1;
    TheRenderer().quiet = 0;
    TheRenderer().Fail(text);
  }
  MessageBoxA(nullptr, text, "ERROR", MB_OK);
  ExitProcess(1);
}
