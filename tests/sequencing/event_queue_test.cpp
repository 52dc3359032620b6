#include "sequencing/event_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/clock/clock.h"
#include "sequencing/commands.h"
#include "sequencing/effect.h"
#include "sequencing/sequencer.h"

namespace {

// The queue hands due events to DispatchCommand, which logs nothing here and hands them over to the
// main thread; ApplyHandedOverCommands shows what arrived.
class EventQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::clock::UseVirtualClock(1000);  // 1 ms per presented frame
    ResetSequencer();
    ClearEventQueue();
    effectTable.count = kEffectSlots;  // switches need a table; no effect is called
    syncLatencyMs = 0;
  }
  void TearDown() override { platform::clock::Reset(); }

  static void AdvanceTo(uint32_t ms) {
    while (platform::clock::NowMs() < ms) platform::clock::AdvanceFrame();
  }
};

}  // namespace

TEST_F(EventQueueTest, EmptyQueueDispatchesNothing) {
  DispatchDueEvents(0, 0, 0, 0, 0);
  EXPECT_EQ(eventQueue.readIndex, 0u);
}

TEST_F(EventQueueTest, EventsComeDueAfterTheLatencyInWriteOrder) {
  syncLatencyMs = 90;
  AdvanceTo(100);
  PushSyncEvent(3, 0, 0);
  PushSyncEvent(33, 0, 0);  // same row: same due time, dispatched in the same call, in order
  EXPECT_EQ(eventQueue.slots[0].dueTime.load(), 190u);
  AdvanceTo(189);
  DispatchDueEvents(0, 0, 0, 0, 0);
  EXPECT_EQ(eventQueue.readIndex, 0u);
  AdvanceTo(190);
  DispatchDueEvents(0, 0, 0, 0, 0);
  EXPECT_EQ(eventQueue.readIndex, 2u);
  EXPECT_EQ(eventQueue.slots[0].dueTime.load(), kEmptySlot);
  ApplyHandedOverCommands();
  EXPECT_EQ(currentEffect.load(), 3u);
  EXPECT_EQ(fadeRamp.active, 1);
  EXPECT_FLOAT_EQ(fadeRamp.value, 1.0f);  // 33 came after 3
}

TEST_F(EventQueueTest, DispatchStopsAtTheFirstSlotNotDue) {
  syncLatencyMs = 50;
  PushSyncEvent(1, 0, 0);
  AdvanceTo(30);
  syncLatencyMs = 0;  // a later slot due earlier than the one before it must still wait
  PushSyncEvent(2, 0, 0);
  DispatchDueEvents(0, 0, 0, 0, 0);
  EXPECT_EQ(eventQueue.readIndex, 0u);
}

TEST_F(EventQueueTest, WriteIndexWrapsAfter1000Events) {
  for (uint32_t i = 0; i < kEventQueueSlots; ++i) PushSyncEvent(70, 0, i);
  EXPECT_EQ(eventQueue.writeIndex, 0u);
  // The 1001st overwrites slot 0.
  PushSyncEvent(71, 5, 6);
  EXPECT_EQ(eventQueue.slots[0].command.load(), 71u);
  EXPECT_EQ(eventQueue.slots[0].row.load(), 6u);
}

TEST_F(EventQueueTest, SyncDelayLiesBetweenLatencyAndLatencyPlusTimerPeriod) {
  // The demo's own arrangement: a 50 ms dispatch timer, events pushed at arbitrary moments.
  syncLatencyMs = 50;
  const uint32_t timer =
      platform::clock::AddTimer(50, true, [](uint32_t) { DispatchDueEvents(0, 0, 0, 0, 0); });
  for (uint32_t pushAt : {7u, 50u, 123u, 199u}) {
    ResetSequencer();
    AdvanceTo(pushAt);
    const uint32_t pushedAt = platform::clock::NowMs();
    PushSyncEvent(40, 0, 0);
    uint32_t dispatchedAt = 0;
    for (int i = 0; i < 200 && dispatchedAt == 0; ++i) {
      platform::clock::AdvanceFrame();
      ApplyHandedOverCommands();
      if (flashRamp.active != 0) dispatchedAt = platform::clock::NowMs();
    }
    ASSERT_NE(dispatchedAt, 0u) << "pushed at " << pushAt;
    EXPECT_GE(dispatchedAt - pushedAt, 50u) << "pushed at " << pushAt;
    EXPECT_LE(dispatchedAt - pushedAt, 100u) << "pushed at " << pushAt;
  }
  platform::clock::KillTimer(timer);
}

TEST_F(EventQueueTest, WriterAndReaderOnTwoThreadsLoseNothing) {
  syncLatencyMs = 0;
  AdvanceTo(10);
  constexpr uint32_t kEvents = 900;  // fewer than the ring holds: nothing is overwritten
  std::thread writer([] {
    for (uint32_t i = 0; i < kEvents; ++i) PushSyncEvent(64 + (i % 100), 0, i);
  });
  uint32_t seen = 0;
  while (seen < kEvents) {
    const uint32_t before = eventQueue.readIndex;
    DispatchDueEvents(0, 0, 0, 0, 0);
    seen += eventQueue.readIndex - before;
    std::this_thread::yield();
  }
  writer.join();
  EXPECT_EQ(seen, kEvents);
}
