/*
 * Checks the window and message emulation in two settings: headless windows, whose messages come
 * from posts, sends and quits, and windows backed by SDL, whose messages come from injected SDL
 * events. Windows made with the fixture's Create share a recording procedure, so a test typically
 * acts, pumps the queue and compares the log with the expected sequence. The log and the
 * replaceable behaviour are process-wide and are reset by the fixture's SetUp. The test's own
 * thread is the one that pumps, so a test that sends from a second thread has to release that send
 * before it can join the thread.
 */
#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/win32/automation.h"
#include "platform/win32/sdl_window.h"
#include "win32_fixture.h"

namespace {

using win32_test::Log;
using win32_test::MessagesOf;
using win32_test::PumpAll;

class MessageQueueTest : public win32_test::Win32Test {
 protected:
  void SetUp() override {
    Win32Test::SetUp();
    // Set after the base SetUp, which saves the old value for TearDown; the other way round, the
    // override itself would be saved and leak into later tests.
    platform::GetOptions().headless = true;
  }
};

TEST_F(MessageQueueTest, PostedMessagesComeInOrderAndQuitComesLastWithItsCode) {
  HWND a = Create("a");
  HWND b = Create("b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  PostMessageA(a, WM_COMMAND, 1, 0);
  // Posted ahead of two commands on purpose: the quit must still come out after both of them.
  PostQuitMessage(42);
  PostMessageA(b, WM_COMMAND, 2, 0);
  PostMessageA(a, WM_COMMAND, 3, 0);

  MSG msg;
  // Looking without removing leaves the message in place; a window filter skips others' messages.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 1u);
  // Command 1 is ahead in the queue, but the filter on b takes command 2 and leaves 1 where it
  // was, so 1 and 3 remain for the drain below.
  ASSERT_TRUE(PeekMessageA(&msg, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, b);
  EXPECT_EQ(msg.wParam, 2u);

  std::vector<WPARAM> order;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // Adding 1000 marks the quit entry: code 42 becomes 1042, which cannot be confused with a
    // command whose wParam is 42.
    order.push_back(msg.message == WM_QUIT ? 1000 + msg.wParam : msg.wParam);
  }
  EXPECT_EQ(order, (std::vector<WPARAM>{1, 3, 1042}));
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "WM_QUIT is taken only once";
}

TEST_F(MessageQueueTest, RangeFilterSkipsMessagesOutsideIt) {
  HWND window = Create();
  PostMessageA(window, WM_CHAR, 'x', 0);
  PostMessageA(window, WM_COMMAND, 7, 0);
  MSG msg;
  // Both bounds are inclusive, so equal bounds select a single message number. The older WM_CHAR
  // is passed over and stays queued for the unfiltered call.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_COMMAND);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_CHAR);
}

TEST_F(MessageQueueTest, CreationSendsCreateAndCloseBecomesDestroyThroughDefaultHandling) {
  HWND window = Create();
  ASSERT_NE(window, nullptr);
  // Nothing has pumped yet, so WM_CREATE must have reached the procedure during creation itself.
  EXPECT_EQ(MessagesOf(window), std::vector<UINT>{WM_CREATE});
  EXPECT_EQ(platform::win32::GetSdlWindow(window), nullptr)
      << "headless windows have no SDL window";
  RECT client{};
  ASSERT_TRUE(GetClientRect(window, &client));
  // A headless client area has the full requested size, here Create's default 320 x 200, with
  // nothing taken off for borders.
  EXPECT_EQ(client.right, 320);
  EXPECT_EQ(client.bottom, 200);

  PostMessageA(window, WM_CLOSE, 0, 0);
  PostMessageA(window, WM_COMMAND, 99, 0);  // dropped: the window is gone by then
  PumpAll();
  EXPECT_EQ(MessagesOf(window), (std::vector<UINT>{WM_CREATE, WM_CLOSE, WM_DESTROY}));
  EXPECT_FALSE(GetClientRect(window, &client));
  EXPECT_FALSE(PostMessageA(window, WM_COMMAND, 0, 0));
  // A dead handle is refused, not fatal. The fixture's TearDown depends on this, because it calls
  // DestroyWindow again for windows that a test has already closed.
  EXPECT_FALSE(DestroyWindow(window));
}

TEST_F(MessageQueueTest, ProcedureRefusingCreateRefusesTheWindow) {
  win32_test::Behaviour() = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    return m == WM_CREATE ? -1 : DefWindowProcA(w, m, wp, lp);
  };
  EXPECT_EQ(Create(), nullptr);
  // The refused window leaves no handle to filter by, so the whole log is checked: WM_CREATE at
  // index 0, then WM_DESTROY. The assertion also guards the index below.
  ASSERT_EQ(Log().size(), 2u);
  EXPECT_EQ(Log()[1].message, WM_DESTROY);
}

TEST_F(MessageQueueTest, UnknownClassGivesNoWindow) {
  EXPECT_EQ(
      CreateWindowExA(0, "NoSuchClass", "x", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
      nullptr);
  WNDCLASSA again{};
  again.lpfnWndProc = win32_test::RecordingProc;
  again.lpszClassName = "recordingwindow";  // names compare without case
  // Makes sure the first registration exists even when this test runs alone; without it the
  // lower-case name would be new and would be accepted.
  win32_test::RecordingClass();
  EXPECT_EQ(RegisterClassA(&again), 0);
}

TEST_F(MessageQueueTest, SendFromAnotherThreadWaitsForThePumpAndReturnsTheResult) {
  HWND window = Create();
  const std::thread::id mainThread = std::this_thread::get_id();
  std::thread::id ranOn;
  // TearDown still sends WM_DESTROY through this lambda after the test body has returned, so the
  // captured locals may be touched only in the WM_COMMAND branch.
  win32_test::Behaviour() = [&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_COMMAND) {
      ranOn = std::this_thread::get_id();
      return static_cast<LRESULT>(wp * 2);
    }
    return DefWindowProcA(w, m, wp, lp);
  };
  std::atomic<bool> returned{false};
  // A plain variable is enough, since it is read only after join.
  LRESULT result = 0;
  std::thread sender([&] {
    result = SendMessageA(window, WM_COMMAND, 21, 0);
    returned = true;
  });
  // Nothing pumps yet, so the call cannot have run.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned.load());
  EXPECT_EQ(MessagesOf(window), std::vector<UINT>{WM_CREATE});
  while (!returned.load()) {
    MSG msg;
    // The result is ignored because a sent message is not handed out here: the call itself runs
    // the procedure on this thread, with no DispatchMessageA. The waiting sender then gets 21 * 2
    // = 42.
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    std::this_thread::yield();
  }
  sender.join();
  EXPECT_EQ(result, 42);
  EXPECT_EQ(ranOn, mainThread);
  // On the main thread the procedure is called at once.
  EXPECT_EQ(SendMessageA(window, WM_COMMAND, 5, 0), 10);
}

TEST_F(MessageQueueTest, WaitingSendIsReleasedWhenItsWindowIsDestroyed) {
  HWND window = Create();
  std::atomic<bool> returned{false};
  // Starts at -1 so that the 0 expected later can only come from the released call.
  LRESULT result = -1;
  std::thread sender([&] {
    result = SendMessageA(window, WM_COMMAND, 1, 0);
    returned = true;
  });
  // Gives the sender time to start waiting; a destruction that came first would test a send to a
  // dead window instead.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned.load());
  DestroyWindow(window);  // without pumping
  sender.join();
  EXPECT_EQ(result, 0);
  // The log holds no WM_COMMAND: the waiting call was given up, not delivered late.
  EXPECT_EQ(MessagesOf(window), (std::vector<UINT>{WM_CREATE, WM_DESTROY}));
}

TEST_F(MessageQueueTest, AfterQuitIsTakenSendsReturnAtOnceUntilTheNextPump) {
  HWND window = Create();
  win32_test::Behaviour() = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    return m == WM_COMMAND ? 7 : DefWindowProcA(w, m, wp, lp);
  };
  PostQuitMessage(3);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  ASSERT_EQ(msg.message, WM_QUIT);
  // The main loop has ended and will not pump: a timer thread sending now must not hang.
  LRESULT result = -1;
  std::thread late([&] { result = SendMessageA(window, WM_COMMAND, 1, 0); });
  late.join();
  // The answer is 0 and not the behaviour's 7, and the log below shows that the procedure was not
  // run.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(MessagesOf(window), std::vector<UINT>{WM_CREATE});

  // Must come before the second thread starts, or its send could still find the pump ended and
  // return 0.
  PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);  // pumping again answers calls again
  std::atomic<bool> returned{false};
  std::thread again([&] {
    result = SendMessageA(window, WM_COMMAND, 1, 0);
    returned = true;
  });
  while (!returned.load()) PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
  again.join();
  EXPECT_EQ(result, 7);
}

TEST_F(MessageQueueTest, CloseAllWindowsFromAnotherThreadClosesEveryTopLevelWindow) {
  HWND a = Create("a");
  HWND b = Create("b");
  std::thread closer([] { platform::win32::CloseAllWindows(); });
  // Joining before any pumping works only if CloseAllWindows does not wait for the windows to
  // handle the close.
  closer.join();
  PumpAll();
  EXPECT_EQ(MessagesOf(a), (std::vector<UINT>{WM_CREATE, WM_CLOSE, WM_DESTROY}));
  EXPECT_EQ(MessagesOf(b), (std::vector<UINT>{WM_CREATE, WM_CLOSE, WM_DESTROY}));
}

TEST_F(MessageQueueTest, MessageBoxWritesCaptionAndTextToStandardError) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "No se puede crear", "ERROR: Ventana", MB_OK), IDOK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Ventana: No se puede crear\n");
}

TEST_F(MessageQueueTest, HandlesAreDistinctAndStable) {
  EXPECT_NE(GetStockObject(WHITE_BRUSH), nullptr);
  EXPECT_NE(GetStockObject(WHITE_BRUSH), GetStockObject(1));
  EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), LoadCursorA(nullptr, IDC_ARROW));
  EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
  EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  // This return value is not checked, as an earlier test may have left a cursor set. From here on
  // each call must give back the one before it.
  SetCursor(arrow);
  EXPECT_EQ(SetCursor(nullptr), arrow);
  EXPECT_EQ(SetCursor(arrow), nullptr);
}

// With SDL's dummy driver: real SDL windows and their events.
class SdlWindowTest : public win32_test::Win32Test {
 protected:
  void SetUp() override {
    Win32Test::SetUp();
    platform::GetOptions().headless = false;
  }
};

TEST_F(SdlWindowTest, WindowGetsAnSdlWindowOfItsOuterSize) {
  // The maximize style must not enlarge the window: the size checked below is still 200 x 200.
  HWND window = Create("Velgrim / Zorvak Team", WS_OVERLAPPEDWINDOW | WS_MAXIMIZE, 200, 200);
  ASSERT_NE(window, nullptr);
  SDL_Window* sdl = platform::win32::GetSdlWindow(window);
  ASSERT_NE(sdl, nullptr);
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl, &w, &h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 200);
  EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Velgrim / Zorvak Team");
  EXPECT_EQ(platform::win32::FindWindowForSdlId(SDL_GetWindowID(sdl)), window);
  DestroyWindow(window);
  EXPECT_EQ(platform::win32::GetSdlWindow(window), nullptr);
}

TEST_F(SdlWindowTest, EscTextAndCloseBecomeMessages) {
  HWND window = Create();
  ASSERT_NE(window, nullptr);
  // SDL events name their window by id, so the id is needed to route the injected input to this
  // window.
  const uint32_t id = SDL_GetWindowID(platform::win32::GetSdlWindow(window));
  win32_test::PushKey(id, SDLK_ESCAPE);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.windowID = id;
  // Three UTF-8 bytes make two characters: C3 A9 decodes to the single code 0xE9.
  SDL_strlcpy(text.text.text, "a\xC3\xA9", sizeof(text.text.text));  // 'a', then e-acute
  SDL_PushEvent(&text);
  win32_test::PushWindowEvent(id, SDL_WINDOWEVENT_CLOSE);
  PumpAll();

  std::vector<WPARAM> characters;
  for (const auto& r : Log()) {
    if (r.window == window && r.message == WM_CHAR) characters.push_back(r.wParam);
  }
  EXPECT_EQ(characters, (std::vector<WPARAM>{27, 'a', 0xE9}));
  const auto messages = MessagesOf(window);
  // Guards the unsigned size() - 2 below. Only the tail is compared, so other messages logged
  // before the close do not matter.
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[messages.size() - 2], WM_CLOSE);
  EXPECT_EQ(messages.back(), WM_DESTROY);
}

TEST_F(SdlWindowTest, WindowFailsCleanlyWhenVideoCannotStart) {
  // SDL reads the driver variable when video starts, so changing it after that would not provoke
  // the failure.
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "video already running in this process";
  const char* saved = std::getenv("SDL_VIDEODRIVER");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string driver = saved != nullptr ? saved : "";
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Create(), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot start"), std::string::npos);
  setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
  EXPECT_TRUE(Log().empty()) << "no WM_CREATE for a window that was never made";
}

}  // namespace
