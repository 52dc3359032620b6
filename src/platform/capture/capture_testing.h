// For tests that run several captures in one process.
#pragma once

namespace platform::capture {

// Ends any recording and trace without writing more and forgets the frame count, as if the
// process had just started (the hooks stay installed).
void ResetCapture();

}  // namespace platform::capture
