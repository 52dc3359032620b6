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
    }
    wake.notify_all();
    for (std::thread& worker : workers) worker.join();
  }

  bool Begun() const { return begun; }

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
    }
    wake.notify_all();
    begun = true;
  }

  // The caller takes what is left of the job, then waits for the indices workers took.
  void Join() {
    if (!begun) return;
    begun = false;
    Work(*job, jobCount, -1);
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return active == 0 && completed.load() == jobCount; });
    job = nullptr;
  }

  // Runs a second job while the begun one goes on: the caller and any worker free of the begun
  // job take its indices, and workers in the begun job take them between two of its indices
  // (the caller waits for this one, not for that). Returns once no worker is left in the body.
  void RunBeside(int count, const std::function<void(int)>& body, int threads) {
    Grow(threads - 1);
    {
      std::lock_guard<std::mutex> lock(mutex);
      besideJob = &body;
      besideCount = count;
      besideNext.store(0, std::memory_order_relaxed);
      besideHelpers = threads - 1;
      besideOpen.store(true, std::memory_order_release);
    }
    wake.notify_all();
    WorkBeside(body, count);
    std::unique_lock<std::mutex> lock(mutex);
    besideDone.wait(lock, [&] { return besideActive == 0; });
    besideJob = nullptr;
  }

 private:
  void Grow(int wanted) {
    while (static_cast<int>(workers.size()) < wanted) {
      const int index = static_cast<int>(workers.size());
      workers.emplace_back([this, index] { Loop(index); });
    }
  }

  // With the mutex held.
  bool BesideOpenFor(int index) const {
    return besideJob != nullptr && index < besideHelpers &&
           besideNext.load(std::memory_order_relaxed) < besideCount;
  }
  bool BegunOpenFor(int index) const {
    return job != nullptr && index < helpers && next.load(std::memory_order_relaxed) < jobCount;
  }

  // index: the worker's, -1 for the caller (which never has a job beside the one it joins).
  void Work(const std::function<void(int)>& body, int count, int index) {
    insideJob = true;
    for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      body(i);
      completed.fetch_add(1);
      if (index >= 0 && besideOpen.load(std::memory_order_acquire)) {
        std::unique_lock<std::mutex> lock(mutex);
        if (BesideOpenFor(index)) HelpBeside(lock);
      }
    }
    insideJob = false;
  }

  // Also called between two indices of the begun job, inside which this thread stays.
  void WorkBeside(const std::function<void(int)>& body, int count) {
    const bool wasInside = insideJob;
    insideJob = true;
    for (int i = besideNext.fetch_add(1); i < count; i = besideNext.fetch_add(1)) body(i);
    // Every index is taken: workers between two of the begun job's indices stop looking. The
    // job cannot close (and a next one open) before this thread leaves it.
    besideOpen.store(false, std::memory_order_relaxed);
    insideJob = wasInside;
  }

  // Joins the job beside (open for this worker), lock held on entry and on return.
  void HelpBeside(std::unique_lock<std::mutex>& lock) {
    const std::function<void(int)>* body = besideJob;
    const int count = besideCount;
    ++besideActive;
    lock.unlock();
    WorkBeside(*body, count);
    lock.lock();
    if (--besideActive == 0) besideDone.notify_one();
  }

  void Loop(int index) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      // A worker that wakes once every index is taken (a late one on a loaded machine) finds
      // nothing open and sleeps again: the callers never wait for it.
      wake.wait(lock, [&] { return stopping || BesideOpenFor(index) || BegunOpenFor(index); });
      if (stopping) return;
      if (BesideOpenFor(index)) {
        HelpBeside(lock);
        continue;
      }
      const std::function<void(int)>* body = job;
      const int count = jobCount;
      ++active;
      lock.unlock();
      Work(*body, count, index);
      lock.lock();
      if (--active == 0) done.notify_one();
    }
  }

  std::mutex mutex;
  std::condition_variable wake, done, besideDone;
  std::vector<std::thread> workers;
  // The begun job (Begin, Join).
  const std::function<void(int)>* job = nullptr;
  int jobCount = 0;
  int helpers = 0;  // workers that may take part in the begun job: the first ones
  int active = 0;   // workers inside the begun job
  bool stopping = false;
  bool begun = false;  // a job handed out and not yet joined (the caller's own state)
  std::atomic<int> next{0}, completed{0};
  // The job beside it (RunBeside).
  const std::function<void(int)>* besideJob = nullptr;
  int besideCount = 0;
  int besideHelpers = 0;
  int besideActive = 0;  // workers inside the job beside
  std::atomic<int> besideNext{0};
  std::atomic<bool> besideOpen{false};  // a hint to the begun job's workers: indices left beside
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

void WorkerPool::ParallelForBeside(int count, const std::function<void(int)>& body) {
  if (count <= 0) return;
  if (insideJob || threadCount == 1 || count == 1) {
    for (int i = 0; i < count; ++i) body(i);
    return;
  }
  const int taking = std::min(threadCount, count);
  if (threads->Begun()) {
    threads->RunBeside(count, body, taking);
  } else {
    threads->Run(count, body, taking);
  }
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

void ParallelForBeside(int count, const std::function<void(int)>& body) {
  Workers().ParallelForBeside(count, body);
}

void StartParallelFor(int count, const std::function<void(int)>& body) {
  Workers().Start(count, body);
}

void JoinParallelFor() { Workers().Join(); }

}  // namespace raster
