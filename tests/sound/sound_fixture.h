// A sound library brought up in virtual time, with every sync callback recorded with the clock's
// reading at the moment it arrived.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/sound/midas.h"

namespace soundtest {

struct Fired {
  DWORD command, order, row;
  double clockMs;
  std::thread::id thread;
};

class Recorder {
 public:
  static void Callback(DWORD command, DWORD order, DWORD row) {
    std::lock_guard lock(mutex_);
    fired_.push_back(
        Fired{command, order, row, platform::clock::NowMsExact(), std::this_thread::get_id()});
  }
  static std::vector<Fired> Take() {
    std::lock_guard lock(mutex_);
    return fired_;
  }
  static void Clear() {
    std::lock_guard lock(mutex_);
    fired_.clear();
  }

 private:
  static inline std::mutex mutex_;
  static inline std::vector<Fired> fired_;
};

class VirtualSound : public ::testing::Test {
 protected:
  static constexpr int kFps = 50;
  static constexpr DWORD kRate = 44100;
  static constexpr DWORD kBufferMs = 60;

  void SetUp() override {
    Recorder::Clear();
    platform::clock::Reset();
    platform::clock::UseVirtualClock(kFps);
    ASSERT_TRUE(MIDASstartup());
    ASSERT_TRUE(MIDASsetOption(MIDAS_OPTION_MIXRATE, kRate));
    ASSERT_TRUE(MIDASsetOption(MIDAS_OPTION_MIXBUFLEN, kBufferMs));
    ASSERT_TRUE(MIDASinit());
    ASSERT_TRUE(MIDASstartBackgroundPlay(0));
  }
  void TearDown() override {
    MIDASclose();
    platform::clock::Reset();
  }
  // Moves virtual time on to at least ms.
  static void RunUntil(double ms) {
    while (platform::clock::NowMsExact() < ms) platform::clock::AdvanceFrame();
  }
};

}  // namespace soundtest
