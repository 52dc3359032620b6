// What the viewer sees of the playback beyond the demo's own picture: the F1 overlay (song time,
// order and row, effect, the last commands, frame rate, the last seek) and the held picture of a
// pause. Shown runs only; the overlay never reaches the frames the demo reads back.
#pragma once

#include <string>
#include <vector>

void ToggleOverlay();
// Presents the frame drawn, with the overlay on top when it is shown.
void PresentDemoFrame();
// The overlay's text, line by line, as it would be drawn now.
std::vector<std::string> OverlayLines();
// Shows the picture shown last again (with the overlay as it is now).
void ShowHeldPicture();
// A seek from one clock moment to another took wallMs of real time.
void NoteSeek(double fromMs, double toMs, double wallMs);
