// A real-time run with SDL's dummy video and audio drivers: the timer thread, the audio thread
// and the main loop together. Built with ThreadSanitizer, this is the data-race check of the demo.
#include <gtest/gtest.h>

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
