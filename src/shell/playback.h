// Watching the demo like a video: starting anywhere, pausing, seeking, stepping from one effect
// switch of the music to the next, an overlay that says what plays, and recording chosen ranges.
//
// Time that is skipped passes unseen in virtual time, as fast as the machine goes: every command
// is applied and every frame's animation runs, but the device skips the pixel work except for the
// frames whose picture a later frame reads. A seek back begins the run again from the end of its
// start-up. See docs/seeking.md.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/win32/win32.h"

struct PlaybackSettings {
  bool shown = false;    // a window and a sound device: real time once the picture shows
  double startAtMs = 0;  // pass this much of the run unseen first
  // Recording only these stretches of the run (start, end in ms, ascending, apart), or all.
  std::vector<std::pair<double, double>> rangesMs;
  // Keys pressed at given moments of the clock (automation): each when the clock first reaches
  // its moment after the one before was pressed.
  std::vector<std::pair<double, WPARAM>> keyScript;
};

extern PlaybackSettings playbackSettings;

// Start-up: the frames presented when the timers started, the device's state before the loading
// screen, and the moment the music started.
void NoteSequencingStart();
void NoteDeviceReady();
void NoteMusicStart();
// Right before the main loop: passes the first stretch unseen, then shows in real time (a shown
// run) or on (a virtual one).
void BeginShowing();
// One pass of the main loop when no message waits: a frame, or the held picture while paused.
void RunFrame();
// The main window's playback keys; true when the key was one of them.
bool OnPlaybackKey(WPARAM key);
// Esc fades the music out, which needs the clock running: a paused run goes on first.
void ResumePlayback();
// Presents the frame drawn, with the overlay on top when it is shown.
void PresentDemoFrame();

// Heard song time in ms (the clock less the music's start and its buffer); negative before it.
double SongTimeMs();
// The clock moments at which the music's effect switches show, in song order.
const std::vector<double>& EffectSwitchMoments();
