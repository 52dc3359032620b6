// Full screen on an X server without a window manager (Xvfb): the demo's window covers the whole
// screen, as it does under a window manager that honours the full-screen request. Both devices:
// the hardware one draws into the window's own OpenGL context.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "e2e/demo_fixture.h"
#include "e2e/virtual_screen.h"
#include "support/run_process.h"

// Last: Xlib defines macros (None, Bool, Status) that nothing above should see.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

using testsupport::FindWindow;
using testsupport::IgnoreXError;
using testsupport::Placement;
using testsupport::ShownOn;
using testsupport::VirtualScreen;

class FullScreen : public ::testing::TestWithParam<const char*> {};

TEST_P(FullScreen, CoversTheScreenWithoutAWindowManager) {
  VirtualScreen screen(1280, 1024);
  ASSERT_FALSE(screen.Name().empty())
      << "Xvfb did not start; scripts/setup.sh installs it (Debian package xvfb)";
  Display* display = XOpenDisplay(screen.Name().c_str());
  ASSERT_NE(display, nullptr) << screen.Name();
  XSetErrorHandler(IgnoreXError);

  DemoFolder folder;
  testsupport::ProcessResult result;
  std::thread demo([&] {
    result = folder.Run({"--mode", "640x480x32", "--seconds", "4", "--device", GetParam()},
                        ShownOn(screen), 60);
  });
  std::optional<Placement> placed;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < giveUp) {
    placed = FindWindow(display, "Velgrim / Zorvak Team");
    if (placed && placed->viewable && placed->width == 1280) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  demo.join();
  XCloseDisplay(display);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  ASSERT_TRUE(placed.has_value()) << "the demo's window never showed";
  EXPECT_TRUE(placed->viewable);
  EXPECT_EQ(std::tie(placed->x, placed->y, placed->width, placed->height),
            std::make_tuple(0, 0, 1280, 1024));
}

// The X server going away under a full-screen run ends it at once, saying so once; before, the
// exit handlers spun leaving full screen on the dead connection, writing an Xlib line per request
// and taking no notice of a stop signal.
TEST_P(FullScreen, EndsWithOneLineWhenTheDisplayGoesAway) {
  VirtualScreen screen(1024, 768);
  ASSERT_FALSE(screen.Name().empty()) << "Xvfb did not start";
  Display* display = XOpenDisplay(screen.Name().c_str());
  ASSERT_NE(display, nullptr) << screen.Name();
  XSetErrorHandler(IgnoreXError);

  DemoFolder folder;
  testsupport::ProcessResult result;
  std::thread demo([&] {
    // The run would last 60 s; the limit only guards against the old endless spin (which writes
    // some 30 MB a second to standard error), it is no speed test.
    result = folder.Run({"--mode", "640x480x32", "--seconds", "60", "--device", GetParam()},
                        ShownOn(screen), 15);
  });
  bool covered = false;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!covered && std::chrono::steady_clock::now() < giveUp) {
    const auto p = FindWindow(display, "Velgrim / Zorvak Team");
    covered = p && p->viewable && p->width == 1024 && p->height == 768;
    if (!covered) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XCloseDisplay(display);
  // A few frames in full screen, so the loss comes in the middle of presenting.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  screen.Stop();
  demo.join();
  ASSERT_TRUE(covered) << "the demo never went full screen";
  EXPECT_FALSE(result.timedOut) << "still running after the display went away";
  EXPECT_EQ(result.endedBySignal, 0) << "ended by a signal, without a word";
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1)
      << result.err.size() << " bytes: " << result.err.substr(0, 400);
  EXPECT_NE(result.err.find("zorvak: the display " + screen.Name() + " went away"),
            std::string::npos)
      << result.err.substr(0, 400);
}

// A key pressed or let go in a window, as the server would send it.
void SendKey(Display* display, Window window, int type, KeySym key, unsigned state) {
  XKeyEvent event{};
  event.type = type;
  event.display = display;
  event.window = window;
  event.root = DefaultRootWindow(display);
  event.keycode = XKeysymToKeycode(display, key);
  event.state = state;
  event.same_screen = True;
  XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
             reinterpret_cast<XEvent*>(&event));
  XFlush(display);
}

// The window manager's close request (the title bar's close button), which ends the demo at once.
void AskToClose(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

// A window manager of its own on the screen, when one is installed (openbox is not among the
// packages the tests need: without it that case is skipped).
class WindowManager {
 public:
  explicit WindowManager(const std::string& displayName) {
    if (std::system("command -v openbox >/dev/null 2>&1") != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      setenv("DISPLAY", displayName.c_str(), 1);
      execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~WindowManager() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// Like FindWindow, at any depth (a window manager puts its frame between the root and the
// window) and placed in the root's coordinates.
std::optional<Placement> FindWindowAnywhere(Display* display, Window under, const char* title) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  std::optional<Placement> found;
  if (XQueryTree(display, under, &root, &parent, &children, &count) == 0) return found;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      XWindowAttributes a{};
      int x = 0, y = 0;
      Window child = 0;
      if (std::string(name) == title && XGetWindowAttributes(display, children[i], &a) != 0 &&
          XTranslateCoordinates(display, children[i], root, 0, 0, &x, &y, &child) != 0) {
        found = Placement{x, y, a.width, a.height, a.map_state == IsViewable, children[i]};
      }
      XFree(name);
    }
    if (!found) found = FindWindowAnywhere(display, children[i], title);
  }
  if (children != nullptr) XFree(children);
  return found;
}

void PressFullScreenKey(Display* display, Window window, bool alt) {
  if (alt) {  // Alt held down over Enter
    SendKey(display, window, KeyPress, XK_Alt_L, 0);
    SendKey(display, window, KeyPress, XK_Return, Mod1Mask);
    SendKey(display, window, KeyRelease, XK_Return, Mod1Mask);
    SendKey(display, window, KeyRelease, XK_Alt_L, Mod1Mask);
  } else {
    SendKey(display, window, KeyPress, XK_F11, 0);
    SendKey(display, window, KeyRelease, XK_F11, 0);
  }
}

// F11 and Alt+Enter take the full-screen window out of full screen, to a window of the mode's
// size in the middle of the screen, and back to covering the screen: with and without a window
// manager (without one, the demo itself must move and size the window).
struct ToggleCase {
  const char* name;
  bool windowManager;
  bool altFirst;  // Alt+Enter out and F11 back, or the other way
};

class FullScreenKeys : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(FullScreenKeys, TakeTheWindowOutOfFullScreenAndBack) {
  const ToggleCase& c = GetParam();
  VirtualScreen screen(1280, 1024);
  ASSERT_FALSE(screen.Name().empty()) << "Xvfb did not start";
  std::optional<WindowManager> manager;
  if (c.windowManager) {
    manager.emplace(screen.Name());
    if (!manager->Running()) GTEST_SKIP() << "openbox is not installed";
  }
  Display* display = XOpenDisplay(screen.Name().c_str());
  ASSERT_NE(display, nullptr) << screen.Name();
  XSetErrorHandler(IgnoreXError);
  if (manager) {
    // The manager must have taken the screen before the demo's window comes, or it never
    // manages that window.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool up = false;
    while (!up && std::chrono::steady_clock::now() < giveUp) {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      up = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                              AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
           items > 0;
      if (data != nullptr) XFree(data);
      if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(up) << "openbox did not take the screen";
  }

  DemoFolder folder;
  testsupport::ProcessResult result;
  std::thread demo([&] {
    // At most 30 s: the test closes the window once it has seen what it looks for.
    result = folder.Run({"--mode", "640x480x32", "--seconds", "30", "--device", "software"},
                        ShownOn(screen), 60);
  });
  auto covers = [](const Placement& p) {
    return p.x == 0 && p.y == 0 && p.width == 1280 && p.height == 1024;
  };
  // The mode's size, its middle within a title bar's height of the screen's.
  auto centred = [](const Placement& p) {
    return p.width == 640 && p.height == 480 && std::abs(p.x + p.width / 2 - 640) <= 32 &&
           std::abs(p.y + p.height / 2 - 512) <= 32;
  };
  // The window as it is once it is where it is wanted, or as last seen: a window manager may
  // show it on its way there (sized before it is moved).
  auto waitFor = [&](bool covering) -> std::optional<Placement> {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::optional<Placement> p;
    while (std::chrono::steady_clock::now() < giveUp) {
      p = FindWindowAnywhere(display, DefaultRootWindow(display), "Velgrim / Zorvak Team");
      if (p && p->viewable && (covering ? covers(*p) : centred(*p))) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return p;
  };
  const auto full = waitFor(true);
  std::optional<Placement> windowed, again;
  if (full && covers(*full)) {
    PressFullScreenKey(display, full->window, c.altFirst);
    windowed = waitFor(false);
  }
  if (windowed && !covers(*windowed)) {
    PressFullScreenKey(display, windowed->window, !c.altFirst);
    again = waitFor(true);
  }
  if (const auto shown =
          FindWindowAnywhere(display, DefaultRootWindow(display), "Velgrim / Zorvak Team")) {
    AskToClose(display, shown->window);
  }
  demo.join();
  XCloseDisplay(display);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  ASSERT_TRUE(full && covers(*full)) << "the demo's window never covered the screen";
  ASSERT_TRUE(windowed.has_value());
  EXPECT_TRUE(centred(*windowed)) << "out of full screen the window is " << windowed->width << "x"
                                  << windowed->height << " at " << windowed->x << "," << windowed->y
                                  << ", not 640x480 in the middle";
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(std::tie(again->x, again->y, again->width, again->height),
            std::make_tuple(0, 0, 1280, 1024))
      << "back in full screen, the window does not cover the screen";
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, FullScreenKeys,
                         ::testing::Values(ToggleCase{"NoWindowManager", false, false},
                                           ToggleCase{"NoWindowManagerAltEnterFirst", false, true},
                                           ToggleCase{"Openbox", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Devices, FullScreen, ::testing::Values("hardware", "software"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
