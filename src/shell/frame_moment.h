// The moment each frame shows: how far it lies between the last two animation steps.
#pragma once

// At an animation step: notes the moment of the tick it takes.
void NoteAnimationStep();
// Before an effect draws: sets FrameAlpha for this frame from the clock.
void SetFrameMoment();
// A run that begins again has taken no step and drawn no frame yet.
void ForgetFrameMoments();
