// The presenter sends a window's surface to the screen on its own thread: Show returns while the
// update is still under way, Wait (and the next Show) waits for it and tells how it went, and the
// updates go out one at a time in the order they were asked for.
#include "platform/d3d/surface_presenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// An update that holds until the test lets it go, and records what it was given.
struct HeldUpdates {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<SDL_Window*> started;
  int released = 0;
  int finished = 0;
  bool fail = false;

  bool Update(SDL_Window* window) {
    std::unique_lock lock(mutex);
    started.push_back(window);
    const int mine = static_cast<int>(started.size());
    changed.notify_all();
    changed.wait(lock, [&] { return released >= mine; });
    ++finished;
    return !fail;
  }
  void WaitStarted(size_t count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return started.size() >= count; });
  }
  void Release() {
    std::lock_guard lock(mutex);
    ++released;
    changed.notify_all();
  }
};

SDL_Window* FakeWindow(uintptr_t n) { return reinterpret_cast<SDL_Window*>(n * 64); }

TEST(SurfacePresenter, ShowReturnsBeforeTheUpdateAndWaitWaitsForIt) {
  HeldUpdates held;
  platform::d3d::SurfacePresenter presenter([&](SDL_Window* w) { return held.Update(w); });
  EXPECT_TRUE(presenter.Wait());  // nothing under way
  presenter.Show(FakeWindow(1));  // returns although the update is held
  held.WaitStarted(1);
  EXPECT_EQ(presenter.Window(), FakeWindow(1));

  int finishedWhenWaited = -1;
  std::thread waiter([&] {
    EXPECT_TRUE(presenter.Wait());
    std::lock_guard lock(held.mutex);
    finishedWhenWaited = held.finished;
  });
  // Let go a little later, so that a Wait that did not wait would return first (a slow waiter
  // only makes the check pass for the wrong reason, never fail).
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  held.Release();
  waiter.join();
  EXPECT_EQ(finishedWhenWaited, 1);
}

TEST(SurfacePresenter, UpdatesGoOneAtATimeInOrderAndAFailureIsTold) {
  HeldUpdates held;
  platform::d3d::SurfacePresenter presenter([&](SDL_Window* w) { return held.Update(w); });
  presenter.Show(FakeWindow(1));
  held.WaitStarted(1);
  // The second Show must wait for the first update: on a thread of its own it would otherwise
  // start a second update while the first holds.
  std::thread second([&] { presenter.Show(FakeWindow(2)); });
  held.Release();
  second.join();
  held.WaitStarted(2);
  {
    std::lock_guard lock(held.mutex);
    EXPECT_EQ(held.started, (std::vector<SDL_Window*>{FakeWindow(1), FakeWindow(2)}));
    held.fail = true;
  }
  held.Release();
  EXPECT_FALSE(presenter.Wait());
  EXPECT_EQ(presenter.Window(), FakeWindow(2));
}

TEST(SurfacePresenter, GoingWaitsForTheUpdateUnderWay) {
  HeldUpdates held;
  std::thread releaser;
  {
    platform::d3d::SurfacePresenter presenter([&](SDL_Window* w) { return held.Update(w); });
    presenter.Show(FakeWindow(3));
    held.WaitStarted(1);
    releaser = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      held.Release();
    });
  }  // the destructor returns only once the update is done
  {
    std::lock_guard lock(held.mutex);
    EXPECT_EQ(held.finished, 1);
  }
  releaser.join();
}

}  // namespace
