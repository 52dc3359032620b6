// What the program does when its X display goes away under it.
#pragma once

namespace platform::win32::detail {

// Once SDL's X11 driver is up: a lost connection to the X server ends the program at once with one
// line on standard error and exit 1. Without this, Xlib's own handler calls exit(), whose handlers
// still talk to the dead display (leaving full screen) and spin there for ever. SIGPIPE is then
// ignored, so a request cut off on its way ends the same way. Does nothing on other drivers.
void EndWhenTheDisplayGoes();

}  // namespace platform::win32::detail
