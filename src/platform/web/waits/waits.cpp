#include "platform/web/waits/waits.h"

#include <emscripten.h>
#include <errno.h>
#include <sched.h>
#include <time.h>

#include "platform/clock/clock.h"
#include "platform/sound/sound.h"

extern "C" {

// Every sleep of the program: the C library's own would spin on the page's thread, and the page
// would show nothing, hear no key and fire no timer until it ended.
int nanosleep(const struct timespec* request, struct timespec* remaining) {
  if (request == nullptr || request->tv_sec < 0 || request->tv_nsec < 0 ||
      request->tv_nsec > 999999999L) {
    errno = EINVAL;
    return -1;
  }
  ZorvakWait(static_cast<double>(request->tv_sec) * 1000.0 +
             static_cast<double>(request->tv_nsec) / 1e6);
  if (remaining != nullptr) *remaining = timespec{0, 0};
  return 0;
}

int sched_yield() {
  ZorvakYield();
  return 0;
}

// Called by the waits (waits.js) before the program goes on. What runs here must not wait itself:
// the timers' callbacks and the sound's following the clock only hand work over, as on their
// threads.
EMSCRIPTEN_KEEPALIVE void ZorvakAfterWait() {
  platform::clock::RunDueTimers();
  platform::sound::FollowClock();
}

}  // extern "C"
