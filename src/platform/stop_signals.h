// SIGINT and SIGTERM as a person at a terminal means them: the first asks the run to end as it
// would at its end (frames and sound written so far kept, the encoder finished), a second ends the
// process at once. Where nothing can end cleanly (a message box is up) the first ends it at once.
#pragma once

namespace platform {

// Installs the handlers. Call before anything (SDL included) installs its own.
void InstallStopSignals();

// The signal that asked the run to end, 0 if none has.
int StopSignal();

// True once, for the one caller that acts on the request (the message loop).
bool TakeStopRequest();

// While set, the first signal ends the process at once: the caller is blocked where the request
// cannot be seen (a modal message box).
void SetStopEndsAtOnce(bool atOnce);

// A process (the encoder) that the second signal ends along with this one; 0 for none.
void SetStopCompanion(int pid);

// The exit code of a run ended by a signal: 128 + the signal, as the shell reports it.
inline int StopExitCode(int signal) { return 128 + signal; }

}  // namespace platform
