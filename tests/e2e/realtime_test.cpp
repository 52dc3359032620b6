// A real-time run with SDL's dummy video and audio drivers: the timer thread, the audio thread
// and the main loop together. Built with ThreadSanitizer, this is the data-race check of the demo.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <utility>
#include <vector>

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
// and Esc to end. A busy machine presses each key later than its moment, which may change where a
// seek goes; so the test reads where each one went from the demo's own seek lines, not from the
// clock. (Under ThreadSanitizer on a loaded machine the run takes minutes: the limit is a guard
// against a hang, not a measure.)
TEST(RealTimeRun, SeekingWithTheKeysEndsCleanly) {
  DemoFolder folder;
  const auto result = folder.Run(
      {"--mode", "640x480x32", "--log-commands", "--stats"},
      {{"SDL_VIDEODRIVER", "dummy"},
       {"SDL_AUDIODRIVER", "dummy"},
       {"ZORVAK_KEYS", "300:f1 600:right 11000:left 1500:pagedown 0:pageup 0:home 0:esc"}},
      /*timeoutSeconds=*/600);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err.find("ThreadSanitizer"), std::string::npos) << result.err;
  // One line per seek: "seek from A s to B s: ...", in the order of the keys.
  std::vector<std::pair<double, double>> seeks;
  const std::regex line("seek from ([0-9.]+) s to ([0-9.]+) s");
  for (auto it = std::sregex_iterator(result.err.begin(), result.err.end(), line);
       it != std::sregex_iterator(); ++it) {
    seeks.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  }
  ASSERT_EQ(seeks.size(), 5u) << result.err;
  // Right and Left go 10 s from the moment the key was taken; the seek's own line starts a moment
  // later, when the frame that runs it begins.
  const double right = seeks[0].second - seeks[0].first, left = seeks[1].second - seeks[1].first;
  EXPECT_TRUE(right > 9.0 && right <= 10.002) << right;
  EXPECT_TRUE(left >= -11.0 && left < -9.998) << left;
  EXPECT_GT(seeks[2].second, seeks[2].first);  // Page Down: to the next switch
  EXPECT_LT(seeks[3].second, seeks[3].first);  // Page Up: to the switch before
  EXPECT_EQ(seeks[4].second, 0.0);             // Home
  // Every seek back began the run again: the music's first command once more each time. After
  // Esc nothing seeks, so the whole log counts.
  ASSERT_NE(result.out.find(" key 55\n"), std::string::npos) << result.out;
  size_t beginnings = 0;
  for (size_t at = result.out.find(" music 0\n"); at != std::string::npos;
       at = result.out.find(" music 0\n", at + 1)) {
    ++beginnings;
  }
  EXPECT_EQ(beginnings, 4u) << result.out;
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
