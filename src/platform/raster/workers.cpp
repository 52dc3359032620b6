#include <algorithm>
#include <thread>

#include "platform/raster/raster.h"

namespace raster {
namespace {

int threadCount = 1;

}  // namespace

void SetThreadCount(int count) {
  if (count <= 0) count = static_cast<int>(std::thread::hardware_concurrency());
  threadCount = std::clamp(count, 1, kMaxThreads);
}

int ThreadCount() { return threadCount; }

void Finish() {}

}  // namespace raster
