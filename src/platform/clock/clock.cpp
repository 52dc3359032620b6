/*
 * Keeps one process-wide clock that runs either in real or in virtual time, together with the
 * timers and the deadline that hang on it. The free functions at the end forward to a single
 * shared state object, whose mutex guards the timer list and the time bookkeeping. In real time a
 * thread, started when first needed, sleeps until something is due; in virtual time the caller of
 * AdvanceFrame does that work itself. User callbacks run with the mutex released, so they may call
 * back into the clock, and state has to be looked up afresh after each one.
 */
#include "platform/clock/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/has_threads.h"

namespace platform::clock {
namespace {

using SteadyClock = std::chrono::steady_clock;

// A one-shot timer keeps its delay in periodMs too, but only periodic ones read it again after
// creation. dueMs is a moment on this clock, not a span.
struct Timer {
  uint32_t id;
  uint32_t periodMs;
  bool periodic;
  double dueMs;
  uint64_t order;  // creation order breaks ties between timers due at the same moment
  TimerCallback callback;
};

// One instance for the process. The destructor stops the timer thread, so a process that ends
// through exit() never leaves a thread running callbacks into torn-down state.
class ClockState {
 public:
  ~ClockState() { Reset(); }

  void UseReal() {
    // The thread has to be gone before the fields change, and it needs the mutex to leave, so this
    // comes before the lock is taken.
    StopThread();
    std::lock_guard lock(mutex_);
    virtual_ = false;
    start_ = SteadyClock::now();
  }

  void UseVirtual(int fps) {
    StopThread();
    std::lock_guard lock(mutex_);
    virtual_ = true;
    fps_ = fps > 0 ? fps : 60;
    virtualNow_ = 0.0;
    frames_ = 0;
  }

  bool IsVirtual() const { return virtual_.load(std::memory_order_acquire); }

  double Now() const {
    std::lock_guard lock(mutex_);
    return NowLocked();
  }

  int Fps() const {
    std::lock_guard lock(mutex_);
    return fps_;
  }

  void SetFps(int fps) {
    std::lock_guard lock(mutex_);
    if (fps <= 0 || fps == fps_) return;
    fps_ = fps;
    // Recounts the frames as if the new rate had applied from 0, since AdvanceFrame derives time
    // from the count. After 30 frames at 60 fps the clock reads 500 ms; at 50 fps that becomes
    // frame 25, and the next one ends at 520 ms. The small addend keeps a product a hair under a
    // whole number from losing a frame.
    if (virtual_) frames_ = static_cast<uint64_t>(std::floor(virtualNow_ * fps_ / 1000.0 + 1e-9));
  }

  void ContinueInReal() {
    std::lock_guard lock(mutex_);
    if (!virtual_) return;
    const double now = virtualNow_;
    virtual_ = false;
    paused_ = false;
    // Backdates the start so that the real reading goes on from the virtual one: at 2500 ms,
    // start_ lies 2.5 s in the past. Timer due moments therefore need no change.
    start_ = SteadyClock::now() - std::chrono::duration_cast<SteadyClock::duration>(
                                      std::chrono::duration<double, std::milli>(now));
    EnsureThreadLocked();
    wake_.notify_all();
  }

  void ContinueInVirtual() {
    StopThread();
    std::lock_guard lock(mutex_);
    if (virtual_) return;
    // Read before virtual_ is set, because from then on NowLocked would return the old
    // virtualNow_. A paused clock carries over the moment it was paused at.
    const double now = NowLocked();
    virtual_ = true;
    paused_ = false;
    virtualNow_ = now;
    frames_ = static_cast<uint64_t>(std::floor(now * fps_ / 1000.0));
  }

  void RestartVirtual() {
    StopThread();
    std::lock_guard lock(mutex_);
    virtual_ = true;
    paused_ = false;
    virtualNow_ = 0.0;
    frames_ = 0;
    // Only the timers are dropped; the pump, the deadline and the frame rate stay as they were.
    timers_.clear();
  }

  void SetPaused(bool paused) {
    std::lock_guard lock(mutex_);
    if (virtual_ || paused == paused_) return;
    if (paused) {
      // Must run while paused_ is still false, so that the live reading is what gets frozen.
      pausedAt_ = NowLocked();
    } else {
      // Shifts the start by the length of the pause. Paused at 3000 ms for ten seconds, the clock
      // resumes at 3000, not 13000.
      start_ = SteadyClock::now() - std::chrono::duration_cast<SteadyClock::duration>(
                                        std::chrono::duration<double, std::milli>(pausedAt_));
    }
    paused_ = paused;
    wake_.notify_all();
  }

  bool Paused() const {
    std::lock_guard lock(mutex_);
    return paused_;
  }

  void HoldDeadline(bool held) {
    std::unique_lock lock(mutex_);
    deadlineHeld_ = held;
    // Virtual time has no thread to notice the release, so a deadline already reached fires here,
    // on the calling thread.
    if (!held && virtual_) CheckDeadlineLocked(lock);
    wake_.notify_all();
  }

  double NextDue(uint32_t id) const {
    std::lock_guard lock(mutex_);
    for (const Timer& t : timers_) {
      if (t.id == id) return t.dueMs;
    }
    return -1.0;
  }

  uint64_t Frames() const { return frames_.load(std::memory_order_acquire); }

  void SetVirtualNow(double ms) {
    std::lock_guard lock(mutex_);
    // The limit is the moment the pump was last asked to render up to: a request for 20 ms during
    // a pump until 16 ms gives 16.
    if (virtual_ && ms > virtualNow_) virtualNow_ = std::min(ms, pumpLimit_);
  }

  void SetPump(SoundPump pump) {
    std::lock_guard lock(mutex_);
    pump_ = std::move(pump);
  }

  void SetDeadline(double deadlineMs, std::function<void()> onDeadline) {
    std::lock_guard lock(mutex_);
    deadlineMs_ = deadlineMs;
    onDeadline_ = std::move(onDeadline);
    // Setting a deadline arms it again, even if an earlier one has already fired.
    deadlineFired_ = false;
    if (!virtual_) EnsureThreadLocked();
    wake_.notify_all();
  }

  uint32_t Add(uint32_t delayMs, bool periodic, TimerCallback callback) {
    // A period of 0 would never move the due moment on, and the firing loops would not end. The 0
    // returned is no valid id, which is also why the id counter skips it when it wraps.
    if (delayMs == 0 && periodic) return 0;
    std::lock_guard lock(mutex_);
    const uint32_t id = nextId_++;
    if (nextId_ == 0) nextId_ = 1;
    timers_.push_back(
        Timer{id, delayMs, periodic, NowLocked() + delayMs, nextOrder_++, std::move(callback)});
    if (!virtual_) EnsureThreadLocked();
    wake_.notify_all();
    return id;
  }

  bool Kill(uint32_t id) {
    std::unique_lock lock(mutex_);
    const auto it =
        std::find_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
    // False for a one-shot timer whose callback is already running, as it left the list before the
    // call; the wait below still covers it.
    const bool found = it != timers_.end();
    if (found) timers_.erase(it);
    // A callback of this timer may be running on the timer thread: once Kill returns, no callback
    // of the killed timer runs any more.
    if (firingThread_ != std::this_thread::get_id()) {
      idle_.wait(lock, [&] { return firingId_ != id; });
    }
    return found;
  }

  void AdvanceFrame() {
    if (!IsVirtual()) return;
    std::unique_lock lock(mutex_);
    const uint64_t frame = frames_.load(std::memory_order_relaxed) + 1;
    // Computed from the frame count rather than by adding a step each time, so rounding errors do
    // not pile up.
    const double target = static_cast<double>(frame) * 1000.0 / fps_;
    for (;;) {
      // Searched again after each callback, which may have added or killed timers. With a 10 ms
      // periodic timer at 60 fps, the first frame (to 16.67) fires it at 10, the second (to 33.33)
      // at 20 and 30.
      Timer* next = EarliestDueLocked(target);
      if (next == nullptr) break;
      const double due = next->dueMs;
      PumpLocked(lock, due);
      // A timer that is already overdue fires without turning the clock back.
      virtualNow_ = std::max(virtualNow_, due);
      FireLocked(lock, next->id);
    }
    PumpLocked(lock, target);
    virtualNow_ = target;
    frames_.store(frame, std::memory_order_release);
    CheckDeadlineLocked(lock);
  }

  void RunDue() {
    std::unique_lock lock(mutex_);
    if (virtual_ || paused_) return;
    CheckDeadlineLocked(lock);
    // Only what is due by now: a late wait catches up each periodic timer's missed moments, and
    // never chases a clock that moves on while the callbacks run.
    const double now = NowLocked();
    // Both flags are tested on each pass because a callback can pause the clock or switch it to
    // virtual time.
    while (!virtual_ && !paused_) {
      Timer* next = EarliestDueLocked(now);
      if (next == nullptr) break;
      FireLocked(lock, next->id);
    }
  }

  void Reset() {
    StopThread();
    std::lock_guard lock(mutex_);
    timers_.clear();
    pump_ = nullptr;
    onDeadline_ = nullptr;
    deadlineMs_ = -1.0;
    virtual_ = false;
    virtualNow_ = 0.0;
    frames_ = 0;
    paused_ = false;
    deadlineHeld_ = false;
    start_ = SteadyClock::now();
  }

 private:
  // The caller holds mutex_. Virtual mode is tested first, so the pause fields matter only in real
  // time.
  double NowLocked() const {
    if (virtual_) return virtualNow_;
    if (paused_) return pausedAt_;
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start_).count();
  }

  // Takes timers due exactly at the limit as well. The pointer leads into timers_, so it holds
  // only until the lock is released or the list changes.
  Timer* EarliestDueLocked(double limit) {
    Timer* best = nullptr;
    for (Timer& t : timers_) {
      if (t.dueMs > limit) continue;
      if (best == nullptr || t.dueMs < best->dueMs ||
          (t.dueMs == best->dueMs && t.order < best->order)) {
        best = &t;
      }
    }
    return best;
  }

  // Runs the timer's callback without holding the lock; reschedules or removes it first.
  void FireLocked(std::unique_lock<std::mutex>& lock, uint32_t id) {
    const auto it =
        std::find_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
    if (it == timers_.end()) return;
    // A copy, so that a Kill from inside the callback can erase the entry without destroying the
    // function being run.
    TimerCallback callback = it->callback;
    if (it->periodic) {
      // Counts from the due moment, not from now, so late firing causes no drift. The fresh order
      // puts the timer behind others due at the same moment.
      it->dueMs += it->periodMs;
      it->order = nextOrder_++;
    } else {
      timers_.erase(it);
    }
    // Set before the lock is released, so that Kill on another thread sees the running callback
    // and waits for it.
    firingId_ = id;
    firingThread_ = std::this_thread::get_id();
    lock.unlock();
    callback(id);
    lock.lock();
    firingId_ = 0;
    firingThread_ = std::thread::id();
    idle_.notify_all();
  }

  void PumpLocked(std::unique_lock<std::mutex>& lock, double untilMs) {
    if (!pump_) return;
    // Copied because the pump may be replaced while it runs. It runs unlocked since SetVirtualNow,
    // which it may call, takes the same mutex.
    SoundPump pump = pump_;
    pumpLimit_ = untilMs;
    lock.unlock();
    pump(untilMs);
    lock.lock();
  }

  void CheckDeadlineLocked(std::unique_lock<std::mutex>& lock) {
    // Virtual moments are multiples of 1000 / fps, which a double does not always hold exactly: a
    // frame that ends a hair before the deadline ends at it.
    if (deadlineFired_ || deadlineHeld_ || deadlineMs_ < 0.0 || !onDeadline_ ||
        NowLocked() < deadlineMs_ - 1e-6) {
      return;
    }
    // Marked before unlocking, so no other check made during the callback fires it a second time.
    deadlineFired_ = true;
    auto onDeadline = onDeadline_;
    lock.unlock();
    onDeadline();
    lock.lock();
  }

  void EnsureThreadLocked() {
    if (!kHasThreads || thread_.joinable()) return;  // without threads, RunDueTimers fires them
    stop_ = false;
    thread_ = std::thread([this] { ThreadMain(); });
  }

  void StopThread() {
    std::thread thread;
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      wake_.notify_all();
      thread = std::move(thread_);
    }
    // Joined outside the lock, as the thread needs the mutex to see stop_. A callback on the timer
    // thread cannot join itself; it detaches instead, because destroying a joinable std::thread
    // ends the program.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
    if (thread.joinable()) thread.detach();
  }

  void ThreadMain() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      if (paused_) {
        wake_.wait(lock);
        continue;
      }
      const double now = NowLocked();
      CheckDeadlineLocked(lock);
      // The deadline callback ran unlocked and may have asked for a stop.
      if (stop_) break;
      Timer* next = EarliestDueLocked(now);
      if (next != nullptr) {
        FireLocked(lock, next->id);
        continue;
      }
      // Sleeps a second at most: at 1000 ms with a timer due at 1200 it wakes at 1200, otherwise
      // at 2000. An early wake-up does no harm, since the loop works everything out again.
      double wakeAt = now + 1000.0;
      for (const Timer& t : timers_) wakeAt = std::min(wakeAt, t.dueMs);
      if (deadlineMs_ >= 0.0 && !deadlineFired_) wakeAt = std::min(wakeAt, deadlineMs_);
      const auto wakeTime =
          start_ + std::chrono::duration_cast<SteadyClock::duration>(
                       std::chrono::duration<double, std::milli>(std::max(wakeAt, now)));
      wake_.wait_until(lock, wakeTime);
    }
  }

  mutable std::mutex mutex_;
  // The timer thread sleeps on wake_; Kill waits on idle_ for a callback to finish.
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::thread thread_;
  bool stop_ = false;
  // Written under the mutex, but atomic so that IsVirtual can read it without locking; frames_ is
  // the same for Frames.
  std::atomic<bool> virtual_{false};
  bool paused_ = false;
  double pausedAt_ = 0.0;
  bool deadlineHeld_ = false;
  int fps_ = 60;
  double virtualNow_ = 0.0;
  double pumpLimit_ = 0.0;
  std::atomic<uint64_t> frames_{0};
  // The steady-clock moment at which real time reads 0; resuming and switching modes move it.
  SteadyClock::time_point start_ = SteadyClock::now();
  std::vector<Timer> timers_;
  uint32_t nextId_ = 1;
  uint64_t nextOrder_ = 0;
  // 0 while no timer callback runs.
  uint32_t firingId_ = 0;
  std::thread::id firingThread_;
  SoundPump pump_;
  double deadlineMs_ = -1.0;
  bool deadlineFired_ = false;
  std::function<void()> onDeadline_;
};

ClockState& State() {
  static ClockState state;
  return state;
}

}  // namespace

void UseRealClock() { State().UseReal(); }
void UseVirtualClock(int framesPerSecond) { State().UseVirtual(framesPerSecond); }
bool IsVirtual() { return State().IsVirtual(); }
// Goes through 64 bits because converting a double too large for 32 bits directly is undefined.
// The second cast wraps: 4294967296.5 becomes 4294967296, then 0.
uint32_t NowMs() { return static_cast<uint32_t>(static_cast<uint64_t>(State().Now())); }
double NowMsExact() { return State().Now(); }
void AdvanceFrame() { State().AdvanceFrame(); }
uint64_t FramesPresented() { return State().Frames(); }
int FramesPerSecond() { return State().Fps(); }
void SetFramesPerSecond(int framesPerSecond) { State().SetFps(framesPerSecond); }
void ContinueInRealTime() { State().ContinueInReal(); }
void ContinueInVirtualTime() { State().ContinueInVirtual(); }
void RestartVirtualTime() { State().RestartVirtual(); }
void SetPaused(bool paused) { State().SetPaused(paused); }
bool Paused() { return State().Paused(); }
void HoldDeadline(bool held) { State().HoldDeadline(held); }
double NextDueMs(uint32_t timerId) { return State().NextDue(timerId); }
void SetSoundPump(SoundPump pump) { State().SetPump(std::move(pump)); }
void SetVirtualNow(double ms) { State().SetVirtualNow(ms); }
void SetDeadline(double deadlineMs, std::function<void()> onDeadline) {
  State().SetDeadline(deadlineMs, std::move(onDeadline));
}
uint32_t AddTimer(uint32_t delayMs, bool periodic, TimerCallback callback) {
  return State().Add(delayMs, periodic, std::move(callback));
}
bool KillTimer(uint32_t timerId) { return State().Kill(timerId); }
void RunDueTimers() { State().RunDue(); }
void Reset() { State().Reset(); }

}  // namespace platform::clock
