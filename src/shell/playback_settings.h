// How this run is watched: shown or recorded, where it starts, what of it is recorded and the keys
// pressed for it. Set once by the entry point before the demo starts; read by the playback and its
// overlay.
#pragma once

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
