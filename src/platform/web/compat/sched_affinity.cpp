// The processor-affinity calls the browser's C library declares but does not have. A page may
// use every core the browser offers, so there is no affinity to report: the caller then counts
// the cores as std::thread::hardware_concurrency() does (navigator.hardwareConcurrency).
#include <errno.h>
#include <sched.h>

extern "C" {

int sched_getaffinity(pid_t, size_t, cpu_set_t*) {
  errno = ENOSYS;
  return -1;
}

int __sched_cpucount(size_t size, const cpu_set_t* set) {
  int count = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(set);
  for (size_t i = 0; i < size; ++i) count += __builtin_popcount(bytes[i]);
  return count;
}

}  // extern "C"
