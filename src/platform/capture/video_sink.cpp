// A recording as a video file: raw RGB frames on the child's standard input and the sound as
// s16le on a second pipe (its fd 3), encoded by an ffmpeg child to H.264 and AAC.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "platform/capture/pipe_writer.h"
#include "platform/capture/record_sink.h"
#include "platform/stop_signals.h"

namespace platform::capture {
namespace {

constexpr int kAudioChildFd = 3;
constexpr size_t kVideoQueueBytes = 64u << 20;
constexpr int kVideoPacketsQueued = 8;
constexpr size_t kAudioQueueBytes = 8u << 20;

class VideoSink final : public RecordSink {
 public:
  VideoSink(std::string ffmpeg, std::string path, int fps)
      : ffmpeg_(std::move(ffmpeg)), path_(std::move(path)), fps_(fps) {}
  ~VideoSink() override { Finish(); }

  std::string Begin(int width, int height, int sampleRate) override {
    int video[2], audio[2], errors[2];
    if (pipe2(video, O_CLOEXEC) != 0) return "cannot make a pipe for ffmpeg";
    if (pipe2(audio, O_CLOEXEC) != 0) {
      close(video[0]);
      close(video[1]);
      return "cannot make a pipe for ffmpeg";
    }
    if (pipe2(errors, O_CLOEXEC) != 0) {
      for (int fd : {video[0], video[1], audio[0], audio[1]}) close(fd);
      return "cannot make a pipe for ffmpeg";
    }
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Both inputs are described in full, so ffmpeg reads neither pipe ahead to probe it while
    // the other fills up.
    const std::vector<std::string> noProbe = {"-probesize", "32", "-analyzeduration", "0"};
    std::vector<std::string> args = {ffmpeg_, "-hide_banner", "-loglevel",
                                     "error", "-nostdin",     "-y"};
    args.insert(args.end(), noProbe.begin(), noProbe.end());
    // ffmpeg's queue behind each input counts packets: a raw frame is one (2.7 MB at 1280 x 720),
    // so a long queue of them holds gigabytes while the encoder is behind. The pipe and our own
    // queue hold enough frames to keep it busy; the sound's packets are small.
    args.insert(args.end(), {"-thread_queue_size", std::to_string(kVideoPacketsQueued)});
    args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size,
                             "-framerate", std::to_string(fps_), "-i", "pipe:0"});
    args.insert(args.end(), noProbe.begin(), noProbe.end());
    args.insert(args.end(), {"-thread_queue_size", "1024"});
    args.insert(args.end(), {"-f", "s16le", "-ar", std::to_string(sampleRate), "-ac", "2", "-i",
                             "pipe:" + std::to_string(kAudioChildFd)});
    args.insert(args.end(), {"-map", "0:v", "-map", "1:a",
                             // yuv420p needs even sizes; an odd mode gets one black row or column.
                             "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-preset",
                             "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k"});
    std::string extension = path_.substr(path_.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".mp4") {
      // Fragmented, a key frame a second: when the disk fills or ffmpeg dies, every second
      // written before the failure stays playable (a plain mp4 has no index until it is
      // finished). The index waits for the first fragment rather than going out empty, so it
      // carries the edit lists that start the picture at 0 despite the encoder's reordering
      // delay and skip the sound encoder's priming: picture and sound then start together.
      args.insert(args.end(), {"-g", std::to_string(fps_), "-movflags",
                               "+frag_keyframe+delay_moov+default_base_moof"});
    }
    args.push_back(path_);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    child_ = fork();
    if (child_ < 0) {
      for (int fd : {video[0], video[1], audio[0], audio[1], errors[0], errors[1]}) close(fd);
      return "cannot start ffmpeg";
    }
    if (child_ == 0) {
      // A group of its own, so that a Ctrl+C at the terminal reaches only the demo, which then
      // ends the video properly; and ended if the demo dies, not left encoding nothing.
      setpgid(0, 0);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      signal(SIGPIPE, SIG_DFL);  // the demo may ignore it (see the display's loss); ffmpeg not
      // Only async-signal-safe calls from here to exec. Both read ends first move above the fds
      // they go to, so neither move can close the other; dup2 leaves the copies open across exec.
      const int videoFd = fcntl(video[0], F_DUPFD, 10);
      const int audioFd = fcntl(audio[0], F_DUPFD, 10);
      if (videoFd < 0 || audioFd < 0 || dup2(videoFd, 0) < 0 || dup2(audioFd, kAudioChildFd) < 0 ||
          dup2(errors[1], 2) < 0) {
        _exit(127);
      }
      execv(ffmpeg_.c_str(), argv.data());
      _exit(127);
    }
    close(video[0]);
    close(audio[0]);
    close(errors[1]);
    SetStopCompanion(child_);
    // ffmpeg says only its errors (-loglevel error). Once it has, it may have stopped reading one
    // pipe while it waits for the end of the other before it exits, so a full pipe then means
    // the end rather than a wait.
    errorReader_ = std::thread([this, fd = errors[0]] { ForwardErrors(fd); });
    video_ = std::make_unique<PipeWriter>(video[1], kVideoQueueBytes, "video",
                                          std::chrono::seconds(10), &complained_);
    audio_ = std::make_unique<PipeWriter>(audio[1], kAudioQueueBytes, "sound",
                                          std::chrono::seconds(10), &complained_);
    return {};
  }

  std::string WriteFrame(const RgbImage& image) override {
    if (!video_ || !video_->Write(image.rgb.data(), image.rgb.size())) return EndedEarly();
    return {};
  }

  std::string WriteAudio(const int16_t* interleavedStereo, size_t frames) override {
    if (!audio_) return {};
    if (!audio_->Write(reinterpret_cast<const uint8_t*>(interleavedStereo), frames * 4)) {
      return EndedEarly();
    }
    return {};
  }

  std::string Finish() override {
    if (child_ <= 0) return {};
    // Both pipes end before either is waited for: the child may want the end of one to go on
    // reading the other.
    video_->BeginClose();
    audio_->BeginClose();
    const bool videoOk = video_->Close();
    const bool audioOk = audio_->Close();
    const int status = Wait();
    if (status != 0) return Describe(status);
    if (!videoOk || !audioOk) return "ffmpeg stopped reading before the recording ended";
    return {};
  }

 private:
  // The child is gone or has closed a pipe: collect it and say how it ended.
  std::string EndedEarly() {
    if (child_ <= 0) return "ffmpeg is not running";
    const bool stalled = video_->Stalled() || audio_->Stalled();
    const bool gaveUp = video_->GaveUp() || audio_->GaveUp();
    // It takes nothing: closing our end would wait for it for ever.
    if (stalled || gaveUp) kill(child_, SIGKILL);
    video_->BeginClose();
    audio_->BeginClose();
    video_->Close();
    audio_->Close();
    const int status = Wait();
    if (stalled) return "ffmpeg had stopped taking frames when the run was stopped (" + path_ + ")";
    if (gaveUp) return "ffmpeg failed and stopped taking frames (" + path_ + ")";
    return Describe(status == 0 ? -1 : status);
  }

  int Wait() {
    int status = 0;
    while (waitpid(child_, &status, 0) < 0) {
      if (errno != EINTR) {
        status = -1;
        break;
      }
    }
    child_ = 0;
    SetStopCompanion(0);
    // The child's end of its error pipe has closed with it.
    if (errorReader_.joinable()) errorReader_.join();
    if (status == -1) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  }

  std::string Describe(int status) const {
    if (status == 127) return "ffmpeg could not be started to write " + path_;
    if (status < 0) return "ffmpeg stopped reading before the recording ended (" + path_ + ")";
    return "ffmpeg ended early with status " + std::to_string(status) + " while writing " + path_;
  }

  // Copies what ffmpeg says to our standard error, noting that it has said something.
  void ForwardErrors(int fd) {
    char buffer[4096];
    while (true) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      complained_ = true;
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = write(2, buffer + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += w;
      }
    }
    close(fd);
  }

  std::string ffmpeg_;
  std::string path_;
  int fps_;
  pid_t child_ = 0;
  std::atomic<bool> complained_{false};
  std::thread errorReader_;
  std::unique_ptr<PipeWriter> video_, audio_;
};

}  // namespace

bool IsVideoPath(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == ".mp4" || tail == ".mkv";
}

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  const std::string list = path;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string dir = end > start ? list.substr(start, end - start) : ".";
    const std::string candidate = dir + "/" + program;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return {};
}

std::unique_ptr<RecordSink> OpenVideoSink(const std::string& path, int fps, std::string& error) {
  const std::string ffmpeg = FindOnPath("ffmpeg");
  if (ffmpeg.empty()) {
    error = "cannot record to " + path +
            ": ffmpeg is not on PATH (install ffmpeg, or give --record a folder to get PNG "
            "frames and a WAV instead)";
    return nullptr;
  }
  if (fps <= 0) {
    error = "cannot record to " + path + ": the frame rate must be positive";
    return nullptr;
  }
  return std::make_unique<VideoSink>(ffmpeg, path, fps);
}

}  // namespace platform::capture
