// Frames that run unseen (skipping ahead in time): the device keeps every state an effect sets and
// every texture it writes, but may skip the pixel work, and presented frames reach neither the
// display nor the frame observers. The clock still moves by one frame per present.
#pragma once

#include <cstdint>

namespace platform::d3d {

// False: draws, clears and copies between surfaces leave the pixels as they are.
void SetDrawing(bool drawing);
bool Drawing();

// True while a shown run skips time: it need not match a virtual run frame for frame, so a frame
// that is not drawn may also leave out work that only makes its picture.
void SetRoughUnseen(bool rough);
bool RoughUnseen();

// False: a presented frame is not shown and not observed (capture, tests).
void SetShowing(bool showing);
bool Showing();

// How many times so far a frame built on an earlier picture, drawn or not: a copy from the shown
// picture (the primary surface), or drawing onto a back buffer not cleared whole since the last
// present (it still holds an older frame). Such a frame depends on the frames before.
uint64_t FrontReads();
void CountFrontRead();
// The back buffer was cleared whole / a frame was presented.
void NotePictureCleared();
void NotePicturePresented();
// Drawing now builds on an earlier picture unless the back buffer was cleared since the present.
void NoteDrawing();

}  // namespace platform::d3d
