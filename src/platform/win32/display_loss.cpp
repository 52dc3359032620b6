#include "platform/win32/display_loss.h"

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::win32::detail {
namespace {

// Xlib's handler type, by its shape: the display pointer is never looked into here.
using IoErrorHandler = int (*)(void* display);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler handler);

[[noreturn]] int DisplayWentAway(void* /*display*/) {
  // Nothing that runs at exit may touch the display now (it would wait on a connection that is
  // gone), and a second line per failed request is noise: say it once and end.
  const char* name = std::getenv("DISPLAY");
  std::fprintf(stderr, "zorvak: the display%s%s went away; ending\n", name != nullptr ? " " : "",
               name != nullptr ? name : "");
  std::fflush(nullptr);
  _exit(1);
}

}  // namespace

void EndWhenTheDisplayGoes() {
  // Xlib writes to the server's socket with writev: a server gone while a request is on its way
  // would end the process by SIGPIPE, silently, before the handler below is reached. Ignored, the
  // write fails and Xlib reports the lost connection as for a read. (The encoder gets it back.)
  signal(SIGPIPE, SIG_IGN);
  // SDL loads Xlib itself; use the copy already in the process rather than linking our own.
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  if (auto set = reinterpret_cast<SetIoErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"))) {
    set(&DisplayWentAway);
  }
  dlclose(xlib);  // only drops the count NOLOAD added; SDL's own reference keeps it loaded
}

}  // namespace platform::win32::detail
