// The pool of worker threads the rasterizer draws with (ThreadCount() threads, the calling one
// included), open to any loop whose iterations are independent: each index runs exactly once, on
// some thread, and ParallelFor returns when all have run. A loop that writes only what its own
// index owns gives the same result for every thread count. One loop may also be started and left
// to the workers while the caller goes on with other work (Start), to be joined later, and a
// loop that touches nothing the started one reads may run beside it (ParallelForBeside).
#pragma once

#include <functional>
#include <memory>

namespace raster {

// The workers and how many of them draw. The shell makes one for the run (with the --threads
// value) and installs it; the rasterizer and the effects' loops use the installed one through the
// free functions (raster.h, below). Without one installed a pool of one thread (the caller) serves.
class WorkerPool {
 public:
  // count as SetThreadCount takes it.
  explicit WorkerPool(int count = 1);
  // Uninstalls itself (what is queued is drawn first) and ends its workers.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // 0 asks for one per usable core; clamped to 1..kMaxThreads (1 in a build without threads).
  void SetThreadCount(int count);
  int ThreadCount() const { return threadCount; }
  // Waits for a started loop first.
  void ParallelFor(int count, const std::function<void(int)>& body);
  // Leaves a started loop running: the caller and the workers it does not hold take the
  // indices, and workers in it take them between two of its own. For loops that touch nothing
  // the started one reads or writes (the queued drawing: the target, its depth, the textures).
  // Returns once every index has run and no worker is left in body. Main thread only.
  void ParallelForBeside(int count, const std::function<void(int)>& body);
  // Starts body(i) for i in [0, count) on the workers and returns at once (with one thread, or
  // from inside a loop's body, runs it all first). A loop started before is joined first; body
  // must live until Join. Main thread only.
  void Start(int count, const std::function<void(int)>& body);
  // Waits for the started loop, if any, the caller taking the indices no worker has taken yet.
  void Join();

  class Threads;

 private:
  int threadCount = 1;
  std::unique_ptr<Threads> threads;
};

// The pool in use, and the one the shell installs (null: back to the pool of one thread).
WorkerPool& Workers();
void InstallWorkers(WorkerPool* pool);

// Runs body(i) for i in [0, count). Called from the main thread only; calls made from inside a
// body run on the calling thread alone.
void ParallelFor(int count, const std::function<void(int)>& body);
// The same beside a started loop (WorkerPool::ParallelForBeside), from the main thread only.
void ParallelForBeside(int count, const std::function<void(int)>& body);
// The installed pool's Start and Join.
void StartParallelFor(int count, const std::function<void(int)>& body);
void JoinParallelFor();

}  // namespace raster
