// Feeds one pipe from a thread of its own, so that a child reading two pipes in its own order can
// never stall the program (or the other pipe) while it waits on one of them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::capture {

class PipeWriter {
 public:
  // Takes ownership of fd. The queue holds at most maxQueuedBytes; Write waits while it is full,
  // saying so on standard error once the reader has taken nothing for stallNotice.
  // readerFailed, when given, is raised once the reader has said it failed: a wait for room that
  // has seen nothing taken for a second then gives up (GaveUp() says so), since a reader that
  // failed may wait on another input of its own before it ends.
  PipeWriter(int fd, size_t maxQueuedBytes, std::string name,
             std::chrono::seconds stallNotice = std::chrono::seconds(10),
             const std::atomic<bool>* readerFailed = nullptr);
  ~PipeWriter();
  PipeWriter(const PipeWriter&) = delete;
  PipeWriter& operator=(const PipeWriter&) = delete;

  // False once the reader has gone (the pipe broke) or the writer is closed, or when a stop
  // signal comes while it waits for room (Stalled() then says so).
  bool Write(const uint8_t* bytes, size_t count);
  // Lets the thread write what is queued and close the pipe, without waiting for it.
  void BeginClose();
  // Writes what is queued, closes the pipe and joins the thread. Returns false if not everything
  // could be written.
  bool Close();
  const std::string& Name() const { return name_; }
  bool Stalled() const { return stalled_; }
  bool GaveUp() const { return gaveUp_; }

 private:
  void Run();

  int fd_;
  size_t maxQueuedBytes_;
  std::string name_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<uint8_t>> queue_;
  size_t queuedBytes_ = 0;
  bool closing_ = false;
  bool broken_ = false;
  bool stalled_ = false;
  bool gaveUp_ = false;
  size_t written_ = 0;
  std::chrono::seconds stallNotice_;
  const std::atomic<bool>* readerFailed_;
  std::thread thread_;
};

}  // namespace platform::capture
