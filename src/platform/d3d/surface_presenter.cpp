#include "platform/d3d/surface_presenter.h"

#include <utility>

namespace platform::d3d {

SurfacePresenter::SurfacePresenter()
    : SurfacePresenter([](SDL_Window* window) { return SDL_UpdateWindowSurface(window) == 0; }) {}

SurfacePresenter::SurfacePresenter(Update sendToScreen) : update(std::move(sendToScreen)) {}

SurfacePresenter::~SurfacePresenter() {
  {
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return !pending; });
    stopping = true;
  }
  wake.notify_one();
  if (thread.joinable()) thread.join();
}

void SurfacePresenter::Show(SDL_Window* shown) {
  Wait();
  {
    std::lock_guard lock(mutex);
    window = shown;
    pending = true;
    if (!thread.joinable()) thread = std::thread([this] { Loop(); });
  }
  wake.notify_one();
}

bool SurfacePresenter::Wait() {
  std::unique_lock lock(mutex);
  done.wait(lock, [&] { return !pending; });
  return !failed;
}

void SurfacePresenter::Loop() {
  std::unique_lock lock(mutex);
  for (;;) {
    wake.wait(lock, [&] { return stopping || pending; });
    if (stopping) return;
    SDL_Window* shown = window;
    lock.unlock();
    // SDL's X11 driver opens the display for threads (and Xlib 1.8 locks every connection): the
    // update may run beside the main thread's event pump. Nothing else of this window's is touched
    // until Wait returns.
    const bool ok = update(shown);
    lock.lock();
    failed = !ok;
    pending = false;
    done.notify_all();
  }
}

}  // namespace platform::d3d
