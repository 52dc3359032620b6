#include "platform/capture/pipe_writer.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "platform/stop_signals.h"

namespace platform::capture {

namespace {
constexpr auto kStopLookInterval = std::chrono::milliseconds(200);
constexpr auto kFailedReaderGrace = std::chrono::seconds(1);
}  // namespace

PipeWriter::PipeWriter(int fd, size_t maxQueuedBytes, std::string name,
                       std::chrono::seconds stallNotice, const std::atomic<bool>* readerFailed)
    : fd_(fd),
      maxQueuedBytes_(maxQueuedBytes),
      name_(std::move(name)),
      stallNotice_(stallNotice),
      readerFailed_(readerFailed) {
  thread_ = std::thread([this] { Run(); });
}

PipeWriter::~PipeWriter() { Close(); }

bool PipeWriter::Write(const uint8_t* bytes, size_t count) {
  std::unique_lock lock(mutex_);
  // One chunk larger than the whole queue still goes through, alone.
  const auto room = [&] {
    return broken_ || closing_ || queuedBytes_ == 0 || queuedBytes_ + count <= maxQueuedBytes_;
  };
  // A reader that stops reading (a stalled encoder, a FIFO nobody opened) is said once; a stop
  // signal gives up the wait, as nothing else would end it.
  auto waitedSince = std::chrono::steady_clock::now();
  size_t writtenThen = written_;
  bool said = false;
  while (!changed_.wait_for(lock, kStopLookInterval, room)) {
    if (StopSignal() != 0) {
      stalled_ = true;
      return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (written_ != writtenThen) {
      writtenThen = written_;
      waitedSince = now;
    } else if (readerFailed_ != nullptr && readerFailed_->load() &&
               now - waitedSince >= kFailedReaderGrace) {
      gaveUp_ = true;
      return false;
    } else if (!said && now - waitedSince >= stallNotice_) {
      said = true;
      std::fprintf(stderr, "zorvak: the %s output has taken nothing for %lld s; still waiting\n",
                   name_.c_str(),
                   static_cast<long long>(
                       std::chrono::duration_cast<std::chrono::seconds>(stallNotice_).count()));
    }
  }
  if (broken_ || closing_) return false;
  queue_.emplace_back(bytes, bytes + count);
  queuedBytes_ += count;
  changed_.notify_all();
  return true;
}

void PipeWriter::BeginClose() {
  std::lock_guard lock(mutex_);
  closing_ = true;
  changed_.notify_all();
}

bool PipeWriter::Close() {
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return !broken_;
    closing_ = true;
    changed_.notify_all();
  }
  thread_.join();
  return !broken_;
}

void PipeWriter::Run() {
  // A reader that has gone shows as EPIPE here rather than as a signal to the process.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

  while (true) {
    std::vector<uint8_t> chunk;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) break;  // closing, and everything written
      chunk = std::move(queue_.front());
      queue_.pop_front();
    }
    size_t done = 0;
    bool failed = false;
    while (done < chunk.size()) {
      const ssize_t n = ::write(fd_, chunk.data() + done, chunk.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed = true;
        break;
      }
      done += static_cast<size_t>(n);
      std::lock_guard lock(mutex_);
      written_ += static_cast<size_t>(n);
    }
    std::lock_guard lock(mutex_);
    queuedBytes_ -= chunk.size();
    if (failed) {
      broken_ = true;
      queue_.clear();
      queuedBytes_ = 0;
    }
    changed_.notify_all();
    if (failed) break;
  }
  ::close(fd_);
  fd_ = -1;
  // A SIGPIPE left pending on this thread goes with it.
}

}  // namespace platform::capture
