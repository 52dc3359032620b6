// A real-time run with SDL's dummy video and audio drivers: the timer thread, the audio thread
// and the main loop together. Built with ThreadSanitizer, this is the data-race check of the demo.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/demo_fixture.h"

TEST(RealTimeRun, TenSecondsWithDummyDriversEndsCleanly) {
  DemoFolder folder;
  const auto result = folder.Run({"--mode", "640x480x32", "--seconds", "10", "--log-commands"},
                                 {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}},
                                 /*timeoutSeconds=*/120);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err.find("ThreadSanitizer"), std::string::npos) << result.err;
  EXPECT_NE(result.out.find(" music 32"), std::string::npos) << result.out;
}

// The playback keys in real time: the overlay, seeks forward and back (real time to virtual and
// back again, the music positioned each time), to the next and the previous effect switch, Home,
// and Esc to end.
TEST(RealTimeRun, SeekingWithTheKeysEndsCleanly) {
  DemoFolder folder;
  const auto result = folder.Run(
      {"--mode", "640x480x32", "--log-commands"},
      {{"SDL_VIDEODRIVER", "dummy"},
       {"SDL_AUDIODRIVER", "dummy"},
       // Page Up soon after the switch, so that a slow machine does not pass the switch's grace.
       {"ZORVAK_KEYS", "300:f1 600:right 11000:left 1500:pagedown 4100:pageup 1000:home 500:esc"}},
      /*timeoutSeconds=*/120);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err.find("ThreadSanitizer"), std::string::npos) << result.err;
  // Up to Esc (after which the fade-out, one step a frame, may run past the switch on a slow
  // machine): the first effect switch (1.92 s into the song) was passed on the way to 10.6 s and
  // on the way to it again, and once more when Page Up lands at or just before it; the seeks back
  // (Left, Page Up, Home) each began the run again.
  const size_t esc = result.out.find(" key 55\n");
  ASSERT_NE(esc, std::string::npos) << result.out;
  const std::string beforeEsc = result.out.substr(0, esc);
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = beforeEsc.find(what); at != std::string::npos;
         at = beforeEsc.find(what, at + 1)) {
      ++n;
    }
    return n;
  };
  EXPECT_GE(count(" music 1\n"), 2u) << result.out;
  EXPECT_LE(count(" music 1\n"), 3u) << result.out;
  EXPECT_EQ(count(" music 0\n"), 4u) << result.out;
}

// Space holds everything: from 1 s of the clock to 5 s of wall time later nothing moves, so the
// music's first effect switch (1.92 s into the song) still comes at its moment of the clock,
// after the pause, and the run ends after its six seconds of clock plus the pause.
TEST(RealTimeRun, SpacePausesTheClockTheTimersAndTheMusic) {
  DemoFolder folder;
  const auto started = std::chrono::steady_clock::now();
  const auto result = folder.Run({"--mode", "640x480x32", "--seconds", "6", "--log-commands"},
                                 {{"SDL_VIDEODRIVER", "dummy"},
                                  {"SDL_AUDIODRIVER", "dummy"},
                                  {"ZORVAK_KEYS", "1000:space 5000:space"}},
                                 /*timeoutSeconds=*/120);
  const double wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_FALSE(result.timedOut);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_GE(wallSeconds, 6.0 + 4.0);
  const size_t at = result.out.find(" music 1\n");
  ASSERT_NE(at, std::string::npos) << result.out;
  const size_t lineStart = result.out.rfind('\n', at);
  const unsigned long clockMs =
      std::stoul(result.out.substr(lineStart == std::string::npos ? 0 : lineStart + 1));
  // Heard at 1.92 s and dispatched after it: had the music gone on while paused, its row would
  // have been heard during the pause and dispatched right after 1 s.
  EXPECT_GE(clockMs, 1920u) << result.out;
}
