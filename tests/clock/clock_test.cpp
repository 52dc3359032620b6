// The clock's changes of mode that skipping time needs: virtual to real and back with the timers
// keeping their moments, a pause that stops time and timers, a fresh start, a new frame length.
#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vclock = platform::clock;

namespace {

class ClockTest : public ::testing::Test {
 protected:
  void TearDown() override { vclock::Reset(); }
};

}  // namespace

TEST_F(ClockTest, RealTimeGoesOnFromTheVirtualMomentAndBack) {
  vclock::UseVirtualClock(50);
  for (int i = 0; i < 10; ++i) vclock::AdvanceFrame();
  ASSERT_DOUBLE_EQ(vclock::NowMsExact(), 200.0);
  vclock::ContinueInRealTime();
  EXPECT_FALSE(vclock::IsVirtual());
  const double real = vclock::NowMsExact();
  EXPECT_GE(real, 200.0);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GT(vclock::NowMsExact(), real);

  vclock::ContinueInVirtualTime();
  ASSERT_TRUE(vclock::IsVirtual());
  const double reached = vclock::NowMsExact();
  EXPECT_GT(reached, 200.0);
  // Frames go on from the moment reached: the next frame ends on the 20 ms grid after it.
  vclock::AdvanceFrame();
  EXPECT_GT(vclock::NowMsExact(), reached);
  EXPECT_LE(vclock::NowMsExact(), reached + 20.0);
}

TEST_F(ClockTest, APauseStopsTimeAndTheTimersUntilResumed) {
  vclock::UseVirtualClock(60);
  std::atomic<int> fired{0};
  vclock::ContinueInRealTime();
  vclock::AddTimer(2, true, [&](uint32_t) { fired.fetch_add(1); });
  vclock::SetPaused(true);
  EXPECT_TRUE(vclock::Paused());
  const double held = vclock::NowMsExact();
  const int firedWhenPaused = fired.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(vclock::NowMsExact(), held);
  EXPECT_EQ(fired.load(), firedWhenPaused);
  vclock::SetPaused(false);
  // Time goes on from the moment it stood at, and the timer fires again.
  EXPECT_GE(vclock::NowMsExact(), held);
  while (fired.load() == firedWhenPaused) std::this_thread::yield();
}

TEST_F(ClockTest, RestartAndNewFrameLength) {
  vclock::UseVirtualClock(60);
  int fired = 0;
  vclock::AddTimer(50, true, [&](uint32_t) { ++fired; });
  for (int i = 0; i < 6; ++i) vclock::AdvanceFrame();
  EXPECT_EQ(fired, 2);  // at 50 and 100 ms
  // Frames of 1/20 s from the moment reached (100 ms): 150, 200.
  vclock::SetFramesPerSecond(20);
  vclock::AdvanceFrame();
  EXPECT_DOUBLE_EQ(vclock::NowMsExact(), 150.0);
  EXPECT_EQ(fired, 3);

  vclock::RestartVirtualTime();
  EXPECT_EQ(vclock::NowMsExact(), 0.0);
  EXPECT_EQ(vclock::FramesPresented(), 0u);
  vclock::AdvanceFrame();
  EXPECT_EQ(fired, 3);  // no timer survives a restart
  EXPECT_LT(vclock::NextDueMs(1), 0.0);
}

TEST_F(ClockTest, AHeldDeadlineFiresOnlyOnceReleased) {
  vclock::UseVirtualClock(10);
  int ended = 0;
  vclock::SetDeadline(150.0, [&] { ++ended; });
  vclock::HoldDeadline(true);
  for (int i = 0; i < 3; ++i) vclock::AdvanceFrame();
  EXPECT_EQ(ended, 0);
  vclock::HoldDeadline(false);
  EXPECT_EQ(ended, 1);
}
