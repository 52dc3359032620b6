// Our stand-in for the sound library the demo calls: module playback over libopenmpt, output
// through SDL2 audio (or rendered in step with the virtual clock), and the module's sync commands
// reported through a callback.
#pragma once

#include "platform/win32/win32.h"

using MIDASmodule = void*;
using MIDASmodulePlayHandle = DWORD;
using MIDASsyncCallback = void (*)(DWORD syncNumber, DWORD position, DWORD row);

// Option numbers the demo uses.
constexpr int MIDAS_OPTION_MIXRATE = 1;
constexpr int MIDAS_OPTION_OUTPUTMODE = 2;
constexpr int MIDAS_OPTION_MIXBUFLEN = 3;  // output buffer length in ms
constexpr int MIDAS_OPTION_FILTERMODE = 11;
constexpr DWORD MIDAS_MODE_16BIT_STEREO = 10;

BOOL MIDASstartup();
BOOL MIDASsetOption(int option, DWORD value);
DWORD MIDASgetOption(int option);
BOOL MIDASconfig();
BOOL MIDASinit();
BOOL MIDASstartBackgroundPlay(DWORD pollRate);
MIDASmodule MIDASloadModule(const char* fileName);
MIDASmodulePlayHandle MIDASplayModule(MIDASmodule module, BOOL loopSong);
BOOL MIDASsetMusicSyncCallback(MIDASmodulePlayHandle playHandle, MIDASsyncCallback callback);
BOOL MIDASsetMusicVolume(MIDASmodulePlayHandle playHandle, DWORD volume);
BOOL MIDASstopModule(MIDASmodulePlayHandle playHandle);
BOOL MIDASfreeModule(MIDASmodule module);
BOOL MIDASstopBackgroundPlay();
BOOL MIDASclose();
