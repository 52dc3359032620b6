// An X server of the test's own (Xvfb, installed by scripts/setup.sh) and what the tests ask of it:
// where a window is placed, and the pixels the screen shows.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that nothing above should see.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testsupport {

// An Xvfb server of its own on a free display number (Xvfb picks it and writes it to a pipe).
class VirtualScreen {
 public:
  VirtualScreen(int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_ = fork();
    if (pid_ == 0) {
      // A test process that dies without its destructor must not leave the server behind: it
      // holds the test's output, and ctest would wait for it for ever.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char text[16] = {};
    size_t got = 0;
    while (got + 1 < sizeof text) {
      const ssize_t n = read(fds[0], text + got, sizeof text - 1 - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
      if (text[got - 1] == '\n') break;
    }
    close(fds[0]);
    if (got > 0 && text[0] >= '0' && text[0] <= '9') name_ = ":" + std::string(text, got - 1);
  }
  ~VirtualScreen() { Stop(); }
  // Ends the server, as a user logging out or a crashed X server would.
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;
  // Empty when the server did not start.
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// The environment of a shown run on this screen: SDL's X11 driver, no Wayland, no sound device.
inline std::map<std::string, std::string> ShownOn(const VirtualScreen& screen) {
  return {{"DISPLAY", screen.Name()},
          {"SDL_VIDEODRIVER", "x11"},
          {"SDL_AUDIODRIVER", "dummy"},
          {"WAYLAND_DISPLAY", ""}};
}

// The demo's windows come and go while a test looks: a window gone between listing it and asking
// about it is an X error, which Xlib's default handler would turn into the end of the test.
inline int IgnoreXError(Display*, XErrorEvent*) { return 0; }

struct Placement {
  int x, y, width, height;
  bool viewable;
  Window window;
};

// The top-level window with this title, as the X server has it placed.
inline std::optional<Placement> FindWindow(Display* display, const char* title) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  std::optional<Placement> found;
  if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) return found;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      if (std::string(name) == title) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display, children[i], &a) != 0) {
          found = Placement{a.x, a.y, a.width, a.height, a.map_state == IsViewable, children[i]};
        }
      }
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// What the whole screen shows, as 8-bit RGB rows from the top; empty when it cannot be read.
inline std::vector<uint8_t> GrabScreen(Display* display, int width, int height) {
  std::vector<uint8_t> rgb;
  XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return rgb;
  rgb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      rgb.push_back(static_cast<uint8_t>((pixel & image->red_mask) >> 16));
      rgb.push_back(static_cast<uint8_t>((pixel & image->green_mask) >> 8));
      rgb.push_back(static_cast<uint8_t>(pixel & image->blue_mask));
    }
  }
  XDestroyImage(image);
  return rgb;
}

}  // namespace testsupport
