// The sequencer state the main loop reads, and how the command line tunes the sequencing.
#pragma once

#include <atomic>
#include <cstdint>

// Written on the main thread when handed-over commands are applied; tickPending is also raised by
// the tick timer's thread, so all three are atomics.
extern std::atomic<uint32_t> currentEffect;
extern std::atomic<uint32_t> pendingActivations;
extern std::atomic<uint32_t> tickPending;

struct SequencerSettings {
  bool logCommands = false;  // one line per dispatched command on standard output
  int soloEffect = -1;       // watch one effect: switches and global ramps are ignored
};

extern SequencerSettings sequencerSettings;
