// A window's surface sent to the screen on a thread of its own. SDL_UpdateWindowSurface waits for
// the display server to take the picture (on X11 the put of the shared memory and a round trip
// while the server copies it), which the next frame's drawing need not wait for. The caller writes
// the window's surface, or does anything else with the window, only after Wait: so the server
// never reads a picture being written, and a frame is never shown half made.
#pragma once

#include <SDL.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform::d3d {

class SurfacePresenter {
 public:
  // update sends a window's surface to the screen, true on success (SDL_UpdateWindowSurface; tests
  // give their own).
  using Update = std::function<bool(SDL_Window* window)>;
  SurfacePresenter();
  explicit SurfacePresenter(Update update);
  ~SurfacePresenter();  // waits for the frame under way and ends the thread
  SurfacePresenter(const SurfacePresenter&) = delete;
  SurfacePresenter& operator=(const SurfacePresenter&) = delete;

  // Starts sending the window's surface to the screen and returns; waits for the one before.
  void Show(SDL_Window* window);
  // Until the frame under way, if any, is on the screen. False when sending it failed (the window
  // has no usable surface).
  bool Wait();
  // The window of the frame shown last or under way (null before the first).
  SDL_Window* Window() const { return window; }

 private:
  void Loop();

  const Update update;
  std::mutex mutex;
  std::condition_variable wake, done;
  std::thread thread;
  SDL_Window* window = nullptr;  // written by the caller only while no frame is under way
  bool pending = false;          // a frame handed over and not yet on the screen
  bool failed = false;
  bool stopping = false;
};

}  // namespace platform::d3d
