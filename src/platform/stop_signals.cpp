#include "platform/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace platform {
namespace {

// Lock-free atomics: safe in a handler, and the handler may run on any of the threads.
std::atomic<int> stopSignal{0};
std::atomic<bool> endsAtOnce{false};
std::atomic<int> companion{0};
std::atomic<bool> requestTaken{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void Say(const char* text) {
  // write() is async-signal-safe; what it returns changes nothing here.
  const ssize_t written = write(STDERR_FILENO, text, std::strlen(text));
  (void)written;
}

void OnStopSignal(int signal) {
  // One exchange, so that two signals on two threads cannot both take themselves for the first.
  if (stopSignal.exchange(signal) != 0 || endsAtOnce.load()) {
    Say("zorvak: ended at once\n");
    if (const int pid = companion.load(); pid > 0) kill(static_cast<pid_t>(pid), SIGKILL);
    // SDL shows its message box from a child process of its own, which would stay on the screen.
    // Where the demo leads its process group (started from a shell) the group goes with it.
    if (getpgrp() == getpid()) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigaction(SIGTERM, &ignore, nullptr);
      killpg(getpgrp(), SIGTERM);
    }
    _exit(StopExitCode(signal));
  }
  Say(signal == SIGINT ? "zorvak: interrupted (SIGINT): ending the run; again ends it at once\n"
                       : "zorvak: terminated (SIGTERM): ending the run; again ends it at once\n");
}

}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Calls the signal interrupts go on; the waits that must see the request look at it in turn.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int StopSignal() { return stopSignal.load(); }

bool TakeStopRequest() { return stopSignal.load() != 0 && !requestTaken.exchange(true); }

void SetStopEndsAtOnce(bool atOnce) { endsAtOnce.store(atOnce); }

void SetStopCompanion(int pid) { companion.store(pid); }

}  // namespace platform
