#include "platform/processors.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>

#include <cerrno>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <thread>

namespace {

int AllHardwareThreads() {
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

#ifdef _WIN32
int UsableProcessors() {
  // The mask covers the process's processor group; a process spread over several
  // groups (or a mask the host will not give) counts every hardware thread.
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) {
    return AllHardwareThreads();
  }
  return std::max(1, std::popcount(static_cast<uintptr_t>(process)));
}
#else
int UsableProcessors() {
#ifdef CPU_COUNT_S
  // The mask is asked for with room for more processors until it fits.
  for (int processors = 1024; processors <= (1 << 20); processors *= 2) {
    cpu_set_t* set = CPU_ALLOC(processors);
    if (set == nullptr) break;
    const size_t bytes = CPU_ALLOC_SIZE(processors);
    CPU_ZERO_S(bytes, set);
    const int got = sched_getaffinity(0, bytes, set);
    const int count = got == 0 ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (got == 0) return std::max(1, count);
    if (errno != EINVAL) break;
  }
#endif
  return AllHardwareThreads();
}
#endif
