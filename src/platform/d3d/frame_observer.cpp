/*
 * Takes finished frames, as pixels or as a GPU draw, through the display, the observers and the
 * virtual clock, in that order. A frame that isn't to be shown skips the first two but still moves
 * the clock. The observer list is guarded by its mutex; the uploader connects frames of pixels to
 * a window that accepts only GPU draws.
 */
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
  // Ids only count up, so a stale id can't remove a later observer.
  int nextId = 1;
};

Registry& Observers() {
  static Registry registry;
  return registry;
}

std::atomic<bool> clockHeld{false};

FrameUploader& Uploader() {
  static FrameUploader uploader;
  return uploader;
}

// The lock is released before the observers run, so one that calls AddFrameObserver or
// RemoveFrameObserver doesn't deadlock. An observer removed during the round still gets the
// current frame.
std::vector<std::pair<int, FrameObserver>> ObserversNow() {
  // A copy, so an observer may add or remove observers while it runs.
  Registry& registry = Observers();
  std::lock_guard lock(registry.mutex);
  return registry.observers;
}

void Shown() {
  if (platform::clock::IsVirtual() && !clockHeld.load(std::memory_order_acquire)) {
    platform::clock::AdvanceFrame();
  }
}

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
  // A frame refused here is not counted and takes no virtual time.
  if (frame.bitsPerPixel != 16 && frame.bitsPerPixel != 32) return;
  NotePicturePresented();
  if (!Showing()) {
    // Time must pass for an unseen frame too, or a program waiting on the virtual clock would
    // stand still.
    if (platform::clock::IsVirtual()) platform::clock::AdvanceFrame();
    return;
  }
  platform::display::Display& display = platform::display::GetDisplay();
  if (display.PresentsDrawnFrames(window)) {
    if (const FrameUploader& uploader = Uploader()) {
      // The lambda borrows frame and uploader by reference, so it may be called only until
      // PresentDrawn returns.
      const platform::display::DrawnFrame drawn{
          frame.width, frame.height,
          [&](int outputWidth, int outputHeight) { uploader(frame, outputWidth, outputHeight); }};
      display.PresentDrawn(window, drawn, fullScreen);
    }
  } else {
    display.Present(window, frame, fullScreen);
  }
  for (const auto& entry : ObserversNow()) entry.second(frame);
  Shown();
}

bool PresentReadsPixels() {
  if (!Showing()) return false;
  if (platform::display::GetDisplay().ShowsFrames()) return true;
  Registry& registry = Observers();
  std::lock_guard lock(registry.mutex);
  return !registry.observers.empty();
}

bool PresentsDrawnFrames(HWND window) {
  return platform::display::GetDisplay().PresentsDrawnFrames(window);
}

void PresentDrawnFrame(HWND window, const platform::display::DrawnFrame& frame, bool fullScreen,
                       const std::function<platform::display::Frame()>& pixels) {
  NotePicturePresented();
  if (!Showing()) {
    if (platform::clock::IsVirtual()) platform::clock::AdvanceFrame();
    return;
  }
  platform::display::GetDisplay().PresentDrawn(window, frame, fullScreen);
  const auto observers = ObserversNow();
  if (!observers.empty()) {
    // Fetched once and shared by the observers, since making the pixels can mean a read back from
    // the GPU.
    const platform::display::Frame shown = pixels();
    for (const auto& entry : observers) entry.second(shown);
  }
  Shown();
}

void SetFrameUploader(FrameUploader uploader) { Uploader() = std::move(uploader); }

void HoldClockUntilFirstScene() { clockHeld.store(true, std::memory_order_release); }
void ReleaseClockHold() { clockHeld.store(false, std::memory_order_release); }

}  // namespace platform::d3d
