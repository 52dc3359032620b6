// The sound library's state for a run: its settings, the output, the loaded modules and the
// player. The shell makes one and installs it; the MIDAS calls (midas.h) are a thin face over the
// installed one, and without one installed over a library of the process's own. A second library
// (a test, a second run in one process) starts from nothing the first one left.
#pragma once

#include <memory>

namespace platform::sound {

struct SoundState;

class SoundLibrary {
 public:
  SoundLibrary();
  // Uninstalls itself; close it first (MIDASclose) when it was brought up.
  ~SoundLibrary();
  SoundLibrary(const SoundLibrary&) = delete;
  SoundLibrary& operator=(const SoundLibrary&) = delete;

  SoundState& State() { return *state; }

 private:
  std::unique_ptr<SoundState> state;
};

// The library the MIDAS calls act on from now on (null: the process's own). Call it while the
// library in use is closed.
void InstallSoundLibrary(SoundLibrary* library);

}  // namespace platform::sound
