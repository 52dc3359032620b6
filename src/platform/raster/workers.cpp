#include "platform/raster/workers.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/has_threads.h"
#include "platform/raster/raster.h"

namespace raster {
namespace {

thread_local bool insideJob = false;

// Workers sleep on a condition variable between jobs; a job is a body and a count of indices,
// handed out one at a time through an atomic counter, so uneven indices balance themselves. The
// caller works too and waits only for indices that were taken, never for a worker that has not
// woken yet: on a loaded machine a late worker finds the job gone and sleeps again.
}  // namespace

class WorkerPool::Threads {
 public:
  ~Threads() {
    Join();
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
      ++generation;
    }
    wake.notify_all();
    for (std::thread& worker : workers) worker.join();
  }

  void Run(int count, const std::function<void(int)>& body, int threads) {
    Begin(count, body, threads);
    Join();
  }

  // Hands the job to the workers; the caller joins it later.
  void Begin(int count, const std::function<void(int)>& body, int threads) {
    Grow(threads - 1);
    {
      std::lock_guard<std::mutex> lock(mutex);
      job = &body;
      jobCount = count;
      next.store(0, std::memory_order_relaxed);
      completed.store(0, std::memory_order_relaxed);
      helpers = threads - 1;
      ++generation;
    }
    wake.notify_all();
    begun = true;
  }

  // The caller takes what is left of the job, then waits for the indices workers took.
  void Join() {
    if (!begun) return;
    begun = false;
    Work(*job, jobCount);
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return active == 0 && completed.load() == jobCount; });
    job = nullptr;
  }

 private:
  void Grow(int wanted) {
    while (static_cast<int>(workers.size()) < wanted) {
      const int index = static_cast<int>(workers.size());
      workers.emplace_back([this, index] { Loop(index); });
    }
  }

  void Work(const std::function<void(int)>& body, int count) {
    insideJob = true;
    for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      body(i);
      completed.fetch_add(1);
    }
    insideJob = false;
  }

  void Loop(int index) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return stopping || (generation != seen && index < helpers); });
      if (stopping) return;
      seen = generation;
      // Woke after the job was done, or once every index was taken: the caller need not wait
      // for this worker.
      if (job == nullptr || next.load(std::memory_order_relaxed) >= jobCount) continue;
      const std::function<void(int)>* body = job;
      const int count = jobCount;
      ++active;
      lock.unlock();
      Work(*body, count);
      lock.lock();
      if (--active == 0) done.notify_one();
    }
  }

  std::mutex mutex;
  std::condition_variable wake, done;
  std::vector<std::thread> workers;
  const std::function<void(int)>* job = nullptr;
  int jobCount = 0;
  int helpers = 0;  // workers that may take part in the current job: the first ones
  int active = 0;   // workers inside the current job
  uint64_t generation = 0;
  bool stopping = false;
  bool begun = false;  // a job handed out and not yet joined (the caller's own state)
  std::atomic<int> next{0}, completed{0};
};

namespace {

WorkerPool* installed = nullptr;

// The cores this process may run on (taskset, a container's share), not every core the machine
// has: more workers than cores only take turns.
int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// A build without threads runs every job on the calling thread alone: the same pictures, since
// the count never changes a result.
int CountFor(int count) {
  if (!platform::kHasThreads) return 1;
  return std::clamp(count <= 0 ? UsableCores() : count, 1, kMaxThreads);
}

}  // namespace

WorkerPool::WorkerPool(int count)
    : threadCount(CountFor(count)), threads(std::make_unique<Threads>()) {}

WorkerPool::~WorkerPool() {
  if (installed == this) InstallWorkers(nullptr);
}

void WorkerPool::SetThreadCount(int count) {
  if (&Workers() == this) Finish();  // what is queued was binned for the old count's workers
  threads->Join();
  threadCount = CountFor(count);
}

void WorkerPool::ParallelFor(int count, const std::function<void(int)>& body) {
  if (count <= 0) return;
  if (insideJob) {
    for (int i = 0; i < count; ++i) body(i);
    return;
  }
  threads->Join();
  if (threadCount == 1 || count == 1) {
    for (int i = 0; i < count; ++i) body(i);
    return;
  }
  threads->Run(count, body, std::min(threadCount, count));
}

void WorkerPool::Start(int count, const std::function<void(int)>& body) {
  if (count <= 0) return;
  if (insideJob || threadCount == 1) {
    ParallelFor(count, body);
    return;
  }
  threads->Join();
  threads->Begin(count, body, std::min(threadCount, count + 1));
}

void WorkerPool::Join() { threads->Join(); }

// Never destroyed: static objects destroyed at exit may still draw (and so finish their queue).
WorkerPool& Workers() {
  static WorkerPool* fallback = new WorkerPool(1);
  return installed != nullptr ? *installed : *fallback;
}

void InstallWorkers(WorkerPool* pool) {
  Finish();  // what is queued was binned for the workers in use
  installed = pool;
}

void SetThreadCount(int count) { Workers().SetThreadCount(count); }

int ThreadCount() { return Workers().ThreadCount(); }

void ParallelFor(int count, const std::function<void(int)>& body) {
  Workers().ParallelFor(count, body);
}

void StartParallelFor(int count, const std::function<void(int)>& body) {
  Workers().Start(count, body);
}

void JoinParallelFor() { Workers().Join(); }

}  // namespace raster
