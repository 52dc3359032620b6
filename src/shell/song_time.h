// The song as heard: its time (the clock less the music's start and the output buffer) and the
// moments of the music's sync commands, read from the module the demo plays.
#pragma once

#include <vector>

// The music's file, in the data folder: the one the demo plays and the one its commands are read
// from.
inline constexpr char kModuleFileName[] = "Kesdemo.xm";

// The moment the music started (start-up calls it once the module plays).
void NoteMusicStart();

// Heard song time in ms (the clock less the music's start and its buffer); negative before it.
double SongTimeMs();
// The clock moment at which song time songMs is heard.
double ClockOfSongTime(double songMs);
// The clock moments at which the music's effect switches show, in song order.
const std::vector<double>& EffectSwitchMoments();
// The latest moment a seek goes to: just before the music's last command (which may end the run).
double LastMomentMs();
