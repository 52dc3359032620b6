// The music's sync commands wait here until the sound that carries them has left the output buffer:
// a ring of 1000 slots written by the playback thread and read by the 50 ms dispatch timer.
#pragma once

#include <atomic>
#include <cstdint>

constexpr uint32_t kEventQueueSlots = 1000;
constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;

// A slot is published by its due time, stored last with release; the reader loads it with acquire
// and so sees the other three fields. They are atomics too, since a writer lapping the reader may
// rewrite a slot while it is read.
struct SyncEvent {
  std::atomic<uint32_t> dueTime{kEmptySlot};
  std::atomic<uint32_t> command{0};
  std::atomic<uint32_t> position{0};
  std::atomic<uint32_t> row{0};
};

struct EventQueue {
  SyncEvent slots[kEventQueueSlots];
  uint32_t writeIndex = 0;  // the playback thread's
  uint32_t readIndex = 0;   // the dispatch timer's
};

extern EventQueue eventQueue;
extern int32_t syncLatencyMs;

void ClearEventQueue();
void PushSyncEvent(uint32_t command, uint32_t position, uint32_t row);
void MusicSyncCallback(uint32_t command, uint32_t position, uint32_t row);
void DispatchDueEvents(unsigned timerId, unsigned message, uintptr_t user, uintptr_t reserved1,
                       uintptr_t reserved2);
