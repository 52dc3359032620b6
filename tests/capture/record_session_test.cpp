// Which frames and samples a recording keeps: counting from the first scene, --start-at, and the
// sound kept in step with the first frame written.
#include "platform/capture/record_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/capture/frame_counter.h"
#include "platform/capture/record_progress.h"

namespace {

using platform::capture::FrameCounter;
using platform::capture::RecordSession;
using platform::capture::RecordSink;
using platform::capture::RgbImage;

struct SinkLog {
  int beginWidth = 0, beginHeight = 0, beginRate = 0, begins = 0;
  std::vector<uint8_t> firstPixelOfFrames;  // red channel of pixel 0, one per frame
  std::vector<int16_t> samples;
  int finishes = 0;
  std::string failFrameWith;
};

class FakeSink final : public RecordSink {
 public:
  explicit FakeSink(SinkLog* log) : log_(log) {}
  std::string Begin(int width, int height, int sampleRate) override {
    log_->beginWidth = width;
    log_->beginHeight = height;
    log_->beginRate = sampleRate;
    ++log_->begins;
    return {};
  }
  std::string WriteFrame(const RgbImage& image) override {
    if (!log_->failFrameWith.empty()) return log_->failFrameWith;
    log_->firstPixelOfFrames.push_back(image.rgb[0]);
    return {};
  }
  std::string WriteAudio(const int16_t* samples, size_t frames) override {
    log_->samples.insert(log_->samples.end(), samples, samples + 2 * frames);
    return {};
  }
  std::string Finish() override {
    ++log_->finishes;
    return {};
  }

 private:
  SinkLog* log_;
};

// Drives a session as the hub does: presents at 1000 / fps ms apart, each frame's colour its
// present index, the stream's samples numbered by their position.
class SessionRun {
 public:
  SessionRun(double startAtMs, int fps = 10, int rate = 1000)
      : fps_(fps),
        rate_(rate),
        session_(std::make_unique<FakeSink>(&log), startAtMs, [rate] { return rate; }) {}

  void Present(bool afterScene) {
    if (afterScene) counter_.OnBeginScene();
    uint32_t pixel = 0x00010000u * static_cast<uint32_t>(presents_);  // red = present index
    const double now = presents_ * 1000.0 / fps_;
    ASSERT_EQ(session_.OnFrame({&pixel, 4, 1, 1, 32}, counter_.OnPresent(), now), "");
    ++presents_;
    // The clock moves on: the sound up to the new moment becomes audible.
    const auto until = static_cast<size_t>(presents_ * static_cast<double>(rate_) / fps_);
    std::vector<int16_t> block;
    for (; delivered_ < until; ++delivered_) {
      block.push_back(static_cast<int16_t>(delivered_));
      block.push_back(static_cast<int16_t>(-static_cast<int>(delivered_)));
    }
    ASSERT_EQ(session_.OnSamples(block.data(), block.size() / 2), "");
  }

  SinkLog log;
  RecordSession& Session() { return session_; }

 private:
  int fps_, rate_;
  FrameCounter counter_;
  RecordSession session_;
  int presents_ = 0;
  size_t delivered_ = 0;
};

TEST(RecordSession, StartsWithTheFirstFrameAfterTheFirstSceneWithTheSoundFromThatMoment) {
  SessionRun run(0.0);
  run.Present(false);  // set-up presents: no scene yet
  run.Present(false);
  run.Present(true);  // the loading screen: frame 0, at 200 ms
  run.Present(false);
  run.Present(false);
  ASSERT_EQ(run.Session().Finish(), "");
  EXPECT_EQ(run.log.begins, 1);
  EXPECT_EQ(run.log.beginRate, 1000);
  EXPECT_EQ(run.log.firstPixelOfFrames, (std::vector<uint8_t>{2, 3, 4}));
  // Frames at 200, 300, 400 ms; the sound heard from 200 ms to the last moment delivered (500).
  ASSERT_EQ(run.log.samples.size(), 2u * 300);
  EXPECT_EQ(run.log.samples[0], 200);
  EXPECT_EQ(run.log.samples[1], -200);
  EXPECT_EQ(run.log.samples.back(), -499);
  EXPECT_EQ(run.log.finishes, 1);
  EXPECT_EQ(run.Session().Finish(), "");  // once only
  EXPECT_EQ(run.log.finishes, 1);
}

TEST(RecordSession, StartAtSkipsFramesAndSoundBeforeIt) {
  struct Case {
    double startAtMs;
    std::vector<uint8_t> frames;
    int16_t firstSample;
  };
  const Case cases[] = {
      {0.0, {0, 1, 2, 3, 4, 5}, 0},
      {300.0, {3, 4, 5}, 300},  // a frame exactly at the start is kept
      {250.0, {3, 4, 5}, 300},  // the record starts with the first frame shown after it
      {5000.0, {}, 0},          // past the end: nothing at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startAtMs);
    SessionRun run(c.startAtMs);
    for (int i = 0; i < 6; ++i) run.Present(true);
    ASSERT_EQ(run.Session().Finish(), "");
    EXPECT_EQ(run.log.firstPixelOfFrames, c.frames);
    if (c.frames.empty()) {
      EXPECT_EQ(run.log.begins, 0);
      EXPECT_TRUE(run.log.samples.empty());
    } else {
      ASSERT_FALSE(run.log.samples.empty());
      EXPECT_EQ(run.log.samples[0], c.firstSample);
      EXPECT_EQ(run.log.samples.size(), 2u * (600 - c.firstSample));
    }
  }
}

TEST(RecordSession, AFailedWriteStopsTheRecordingAndIsReportedEveryTime) {
  SinkLog log;
  log.failFrameWith = "disk full";
  RecordSession session(std::make_unique<FakeSink>(&log), 0.0, [] { return 44100; });
  uint32_t pixel = 0;
  EXPECT_EQ(session.OnFrame({&pixel, 4, 1, 1, 32}, 0, 0.0), "disk full");
  const int16_t samples[2] = {1, 2};
  EXPECT_EQ(session.OnSamples(samples, 1), "disk full");
  EXPECT_TRUE(log.samples.empty());
  EXPECT_EQ(session.Finish(), "disk full");
}

TEST(RecordSession, RefusesASizeChangeAndAnUnknownRate) {
  SinkLog log;
  RecordSession session(std::make_unique<FakeSink>(&log), 0.0, [] { return 44100; });
  uint32_t pixels[4] = {};
  EXPECT_EQ(session.OnFrame({pixels, 8, 2, 2, 32}, 0, 0.0), "");
  EXPECT_NE(session.OnFrame({pixels, 4, 1, 1, 32}, 1, 16.0).find("size changed"),
            std::string::npos);

  SinkLog other;
  RecordSession noRate(std::make_unique<FakeSink>(&other), 0.0, [] { return 0; });
  EXPECT_NE(noRate.OnFrame({pixels, 8, 2, 2, 32}, 0, 0.0), "");
  EXPECT_EQ(other.begins, 0);
}

TEST(RecordProgress, LineAndSummarySayWhereTheRecordingStands) {
  using platform::capture::ProgressText;
  // Half of 30 s at 60 fps written at 120 frames a second: 15 s to go take 7.5 s.
  EXPECT_EQ(ProgressText(15.0, 30.0, 120.0, 60), "recording 0:15.0 of 0:30.0, 120 fps, 0:08 left");
  EXPECT_EQ(ProgressText(75.25, 290.0, 30.0, 60), "recording 1:15.3 of 4:50.0, 30 fps, 7:10 left");
  EXPECT_EQ(ProgressText(2.0, 0.0, 60.0, 60), "recording 0:02.0, 60 fps");  // no total known
  EXPECT_EQ(ProgressText(31.0, 30.0, 60.0, 60), "recording 0:31.0 of 0:30.0, 60 fps, 0:00 left");
  EXPECT_EQ(platform::capture::SummaryText(1800, 60, 30.0, "take.mp4", 12.0),
            "recorded 1800 frames (30.0 s at 60 fps) and 30.0 s of sound to take.mp4 in 12.0 s "
            "(150 fps)");
}

}  // namespace
