// The steps of start-up that set the run's state, in the order WinMain takes them. A run begun
// again from its start (a seek back) takes them again in the same order, so it is the same run.
#pragma once

// The random table, the event queue and the 50 ms dispatch timer.
void StartSequencing();
// The loading screen, the ten effects built and initialised, the current one activated.
void BuildEffects();
// The script, the music with its sync callback, the 38 ms tick timer and the watched effect.
void StartMusicAndTicks();
// One frame of the main loop: handed-over commands, activations, one animation step, the picture.
void DrawFrame();
