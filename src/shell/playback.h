// Watching the demo like a video: starting anywhere, pausing, seeking, stepping from one effect
// switch of the music to the next, an overlay that says what plays, and recording chosen ranges.
//
// Time that is skipped passes unseen in virtual time, as fast as the machine goes: every command
// is applied and every frame's animation runs, but the device skips the pixel work except for the
// frames whose picture a later frame reads. A seek back begins the run again from the end of its
// start-up. See docs/seeking.md.
#pragma once

#include "platform/win32/win32.h"
#include "shell/playback_settings.h"
#include "shell/song_time.h"

// Start-up: the frames presented when the timers started, the device's state before the loading
// screen (the moment the music started is in song_time.h).
void NoteSequencingStart();
void NoteDeviceReady();
// Right before the main loop: passes the first stretch unseen, then shows in real time (a shown
// run) or on (a virtual one).
void BeginShowing();
// One pass of the main loop when no message waits: a frame, or the held picture while paused.
void RunFrame();
// The main window's playback keys; true when the key was one of them.
bool OnPlaybackKey(WPARAM key);
// Esc fades the music out, which needs the clock running: a paused run goes on first.
void ResumePlayback();
