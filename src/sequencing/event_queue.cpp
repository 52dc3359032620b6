/*
 * Holds each sync command in a ring until its due time, then passes it to DispatchCommand in the
 * order written. No lock is taken: each index belongs to one side, and dueTime hands a slot over
 * between them.
 */
#include "sequencing/event_queue.h"

#include "platform/win32/win32.h"
#include "sequencing/commands.h"

EventQueue eventQueue;
int32_t syncLatencyMs = 0;

void ClearEventQueue() {
  for (SyncEvent& slot : eventQueue.slots)
    slot.dueTime.store(kEmptySlot, std::memory_order_release);
  // The indices are plain integers, so neither side may be running during a clear.
  eventQueue.writeIndex = 0;
  eventQueue.readIndex = 0;
}

void PushSyncEvent(uint32_t command, uint32_t position, uint32_t row) {
  SyncEvent& slot = eventQueue.slots[eventQueue.writeIndex];
  slot.command.store(command, std::memory_order_relaxed);
  slot.position.store(position, std::memory_order_relaxed);
  slot.row.store(row, std::memory_order_relaxed);
  // At clock 5000 with a latency of 300 the event is due at 5300.
  slot.dueTime.store(GetTickCount() + static_cast<uint32_t>(syncLatencyMs),
                     std::memory_order_release);
  if (++eventQueue.writeIndex == kEventQueueSlots) eventQueue.writeIndex = 0;
}

void MusicSyncCallback(uint32_t command, uint32_t position, uint32_t row) {
  PushSyncEvent(command, position, row);
}

void DispatchDueEvents(unsigned, unsigned, uintptr_t, uintptr_t, uintptr_t) {
  const uint32_t now = GetTickCount();
  // Stops at the first slot that is empty or not yet due, so later events wait behind it.
  for (;;) {
    SyncEvent& slot = eventQueue.slots[eventQueue.readIndex];
    const uint32_t due = slot.dueTime.load(std::memory_order_acquire);
    // An empty slot (0xFFFFFFFF) is never due.
    if (due == kEmptySlot || due > now) return;
    const uint32_t command = slot.command.load(std::memory_order_relaxed);
    const uint32_t position = slot.position.load(std::memory_order_relaxed);
    const uint32_t row = slot.row.load(std::memory_order_relaxed);
    DispatchCommand(command, position, row, CommandSource::kMusic);
    // Emptied only after the fields are read, since an empty slot counts as free.
    slot.dueTime.store(kEmptySlot, std::memory_order_release);
    if (++eventQueue.readIndex == kEventQueueSlots) eventQueue.readIndex = 0;
  }
}
