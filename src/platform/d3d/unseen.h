// Frames that run unseen (skipping ahead in time): the device keeps every state an effect sets and
// every texture it writes, but may skip the pixel work, and presented frames reach neither the
// display nor the frame observers. The clock still moves by one frame per present.
#pragma once

#include <cstdint>

namespace platform::d3d {

// False: draws, clears and copies between surfaces leave the pixels as they are.
void SetDrawing(bool drawing);
bool Drawing();

// False: a presented frame is not shown and not observed (capture, tests).
void SetShowing(bool showing);
bool Showing();

// How many copies so far read the shown picture (a copy from the primary surface), drawn or not:
// a frame that reads it depends on the frame before.
uint64_t FrontReads();
void CountFrontRead();

}  // namespace platform::d3d
