#include "platform/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace platform {
namespace {

volatile sig_atomic_t stopSignal = 0;
volatile sig_atomic_t endsAtOnce = 0;
volatile sig_atomic_t companion = 0;
std::atomic<bool> requestTaken{false};

void Say(const char* text) {
  // write() is async-signal-safe; what it returns changes nothing here.
  const ssize_t written = write(STDERR_FILENO, text, std::strlen(text));
  (void)written;
}

void OnStopSignal(int signal) {
  if (stopSignal != 0 || endsAtOnce != 0) {
    Say("zorvak: ended at once\n");
    if (companion > 0) kill(static_cast<pid_t>(companion), SIGKILL);
    _exit(StopExitCode(signal));
  }
  stopSignal = signal;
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

int StopSignal() { return stopSignal; }

bool TakeStopRequest() { return stopSignal != 0 && !requestTaken.exchange(true); }

void SetStopEndsAtOnce(bool atOnce) { endsAtOnce = atOnce ? 1 : 0; }

void SetStopCompanion(int pid) { companion = pid; }

}  // namespace platform
