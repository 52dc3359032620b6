// SIGINT and SIGTERM at a recording: the first ends it as its end would (whole frames, a WAV
// whose header counts its data, a video that plays, the encoder finished, a line saying what was
// kept), a second ends it at once, and an encoder that stops reading is reported and ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/demo_fixture.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The demo started in a folder with its standard error kept in a file, to be signalled.
class RunningDemo {
 public:
  RunningDemo(const DemoFolder& folder, const std::vector<std::string>& args,
              const std::string& path = {})
      : errPath_(folder.Path() / "stderr.txt") {
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(folder.Path().c_str()) != 0) _exit(126);
      const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(err, 2);
      if (!path.empty()) setenv("PATH", path.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(ZORVAK_BIN)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(ZORVAK_BIN, argv.data());
      _exit(127);
    }
  }
  ~RunningDemo() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Waits for the condition, at most `limit`; false if the demo ended or the time passed first.
  bool WaitFor(const std::function<bool()>& condition, seconds limit = seconds(120)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (condition()) return true;
      if (Ended(0)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void Signal(int signal) const { kill(pid_, signal); }
  // Whether the demo ended within `limit`; ExitCode() is then as the shell reports it.
  bool Ended(int limitSeconds) {
    if (status_ >= 0) return true;
    const auto until = std::chrono::steady_clock::now() + seconds(limitSeconds);
    do {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }
  int ExitCode() const { return status_; }
  std::string Err() const { return ReadAll(errPath_); }

 private:
  fs::path errPath_;
  pid_t pid_ = -1;
  int status_ = -1;
};

// The frames the summary line says were recorded; -1 without one.
long SummaryFrames(const std::string& err) {
  std::smatch match;
  if (!std::regex_search(err, match, std::regex("recorded (\\d+) frames"))) return -1;
  return std::stol(match[1]);
}

// Alive, and not only a zombie waiting to be collected by whoever inherited it.
bool ProcessAlive(pid_t pid) {
  if (kill(pid, 0) != 0) return false;
  const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
  const size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

// Whether the process is gone within a few seconds (killed processes go at once, but their end
// is seen a moment later).
bool GoneSoon(pid_t pid) {
  for (int i = 0; i < 250 && ProcessAlive(pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return !ProcessAlive(pid);
}

// A stand-in encoder on PATH: writes its pid, then runs `body`.
fs::path FakeEncoder(const DemoFolder& folder, const std::string& body) {
  const fs::path bin = folder.Path() / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "ffmpeg") << "#!/bin/sh\necho $$ > " << (folder.Path() / "encoder.pid")
                                << "\n"
                                << body << "\n";
  fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
  return bin;
}

pid_t EncoderPid(const DemoFolder& folder) {
  return static_cast<pid_t>(std::atol(ReadAll(folder.Path() / "encoder.pid").c_str()));
}

}  // namespace

TEST(StopSignals, TheFirstEndsAFolderRecordingWithWholeFramesAndAWavThatCountsItsData) {
  DemoFolder folder;
  const fs::path out = folder.Path() / "take";
  RunningDemo demo(folder, {"--record", out.string(), "--seconds", "600"});
  ASSERT_TRUE(demo.WaitFor([&] { return fs::exists(out / "frame-000030.png"); })) << demo.Err();
  demo.Signal(SIGINT);
  ASSERT_TRUE(demo.Ended(60)) << demo.Err();
  EXPECT_EQ(demo.ExitCode(), 128 + SIGINT) << demo.Err();
  const long claimed = SummaryFrames(demo.Err());
  long frames = 0;
  for (const auto& entry : fs::directory_iterator(out)) {
    EXPECT_NE(entry.path().extension(), ".part");
    frames += entry.path().extension() == ".png";
  }
  EXPECT_EQ(frames, claimed) << demo.Err();
  const std::string wav = ReadAll(out / "audio.wav");
  ASSERT_GT(wav.size(), 44u);
  uint32_t rate = 0, dataBytes = 0;
  std::memcpy(&rate, wav.data() + 24, 4);
  std::memcpy(&dataBytes, wav.data() + 40, 4);
  EXPECT_EQ(dataBytes, wav.size() - 44);
  // The sound of the frames kept, to the sample.
  EXPECT_NEAR(dataBytes / 4.0, frames * rate / 60.0, 1.0);
}

TEST(StopSignals, TheFirstEndsAVideoThatPlaysEveryFrameItClaimsAndTheEncoderEnds) {
  const std::string ffprobe = "/usr/bin/ffprobe";
  if (!fs::exists(ffprobe)) GTEST_SKIP() << "ffmpeg is not installed";
  DemoFolder folder;
  const fs::path video = folder.Path() / "take.mp4";
  RunningDemo demo(folder, {"--record", video.string(), "--seconds", "600"});
  ASSERT_TRUE(demo.WaitFor([&] { return fs::exists(video) && fs::file_size(video) > 100000; }))
      << demo.Err();
  demo.Signal(SIGTERM);
  ASSERT_TRUE(demo.Ended(60)) << demo.Err();
  EXPECT_EQ(demo.ExitCode(), 128 + SIGTERM) << demo.Err();
  const auto probe = CountVideoFrames(ffprobe, video, folder.Path());
  ASSERT_EQ(probe.exitCode, 0) << probe.err;
  EXPECT_EQ(std::atol(probe.out.c_str()), SummaryFrames(demo.Err())) << demo.Err();
  EXPECT_GT(std::atol(probe.out.c_str()), 0);
}

// An encoder that takes everything and then never finishes: the second signal ends the demo at
// once, and the encoder with it.
TEST(StopSignals, ASecondEndsTheRunAtOnceAndTheEncoderWithIt) {
  DemoFolder folder;
  const fs::path bin = FakeEncoder(folder, "cat > /dev/null; exec sleep 600");
  RunningDemo demo(folder, {"--record", (folder.Path() / "take.mp4").string(), "--seconds", "1"},
                   bin.string() + ":/usr/bin:/bin");
  // A second of frames goes by, then the demo waits for the encoder to finish.
  ASSERT_TRUE(demo.WaitFor([&] { return fs::exists(folder.Path() / "encoder.pid"); }));
  demo.Signal(SIGINT);
  EXPECT_FALSE(demo.Ended(2)) << demo.Err();  // still waiting for the encoder, as it should
  demo.Signal(SIGINT);
  ASSERT_TRUE(demo.Ended(10)) << demo.Err();
  EXPECT_EQ(demo.ExitCode(), 128 + SIGINT);
  EXPECT_NE(demo.Err().find("ended at once"), std::string::npos) << demo.Err();
  const pid_t encoder = EncoderPid(folder);
  ASSERT_GT(encoder, 0);
  EXPECT_TRUE(GoneSoon(encoder));
}

// An encoder that reads nothing: the wait is reported, and a stop signal ends the run with the
// reason and the encoder gone.
TEST(StopSignals, AnEncoderThatReadsNothingIsReportedAndEndedByTheFirst) {
  DemoFolder folder;
  const fs::path bin = FakeEncoder(folder, "exec sleep 600");
  RunningDemo demo(folder, {"--record", (folder.Path() / "take.mp4").string(), "--seconds", "60"},
                   bin.string() + ":/usr/bin:/bin");
  ASSERT_TRUE(demo.WaitFor([&] {
    return demo.Err().find("has taken nothing") != std::string::npos;
  })) << demo.Err();
  demo.Signal(SIGTERM);
  ASSERT_TRUE(demo.Ended(10)) << demo.Err();
  EXPECT_EQ(demo.ExitCode(), 1);
  EXPECT_NE(demo.Err().find("stopped taking frames"), std::string::npos) << demo.Err();
  EXPECT_EQ(SummaryFrames(demo.Err()), -1) << demo.Err();
  const pid_t encoder = EncoderPid(folder);
  ASSERT_GT(encoder, 0);
  EXPECT_TRUE(GoneSoon(encoder));
}

// An encoder that says it failed and then waits without reading, as ffmpeg does when its output
// fails (it waits for the end of its other input before it exits): the recording ends by itself
// with the reason, not with a wait for ever.
TEST(StopSignals, AnEncoderThatFailsAndStopsReadingEndsTheRecordingByItself) {
  DemoFolder folder;
  const fs::path bin =
      FakeEncoder(folder,
                  "echo 'av_interleaved_write_frame(): No space left on device' >&2\n"
                  "exec sleep 600");
  RunningDemo demo(folder, {"--record", (folder.Path() / "take.mp4").string(), "--seconds", "60"},
                   bin.string() + ":/usr/bin:/bin");
  ASSERT_TRUE(demo.Ended(60)) << demo.Err();
  EXPECT_EQ(demo.ExitCode(), 1) << demo.Err();
  EXPECT_NE(demo.Err().find("No space left on device"), std::string::npos) << demo.Err();
  EXPECT_NE(demo.Err().find("ffmpeg failed and stopped taking frames"), std::string::npos)
      << demo.Err();
  EXPECT_EQ(SummaryFrames(demo.Err()), -1) << demo.Err();
  const pid_t encoder = EncoderPid(folder);
  ASSERT_GT(encoder, 0);
  EXPECT_TRUE(GoneSoon(encoder));
}
