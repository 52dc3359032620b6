#include "platform/d3d/frame_observer.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/d3d/unseen.h"

namespace platform::d3d {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::pair<int, FrameObserver>> observers;
  int nextId = 1;
};

Registry& Observers() {
  static Registry registry;
  return registry;
}

std::atomic<bool> clockHeld{false};

}  // namespace

int AddFrameObserver(FrameObserver observer) {
  Registry& registry = Observers();
  std::lock_guard lock(registry.mutex);
  const int id = registry.nextId++;
  registry.observers.emplace_back(id, std::move(observer));
  return id;
}

void RemoveFrameObserver(int id) {
  Registry& registry = Observers();
  std::lock_guard lock(registry.mutex);
  std::erase_if(registry.observers, [id](const auto& entry) { return entry.first == id; });
}

void PresentFrame(HWND window, const platform::display::Frame& frame, bool fullScreen) {
  if (frame.bitsPerPixel != 16 && frame.bitsPerPixel != 32) return;
  NotePicturePresented();
  if (!Showing()) {
    if (platform::clock::IsVirtual()) platform::clock::AdvanceFrame();
    return;
  }
  platform::display::GetDisplay().Present(window, frame, fullScreen);
  std::vector<std::pair<int, FrameObserver>> observers;
  {
    // A copy, so an observer may add or remove observers while it runs.
    Registry& registry = Observers();
    std::lock_guard lock(registry.mutex);
    observers = registry.observers;
  }
  for (const auto& entry : observers) entry.second(frame);
  if (platform::clock::IsVirtual() && !clockHeld.load(std::memory_order_acquire)) {
    platform::clock::AdvanceFrame();
  }
}

void HoldClockUntilFirstScene() { clockHeld.store(true, std::memory_order_release); }
void ReleaseClockHold() { clockHeld.store(false, std::memory_order_release); }

}  // namespace platform::d3d
