#include "platform/processors.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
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
  // A mask of up to CPU_SETSIZE processors; a host with more refuses it and every
  // hardware thread counts.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return AllHardwareThreads();
  return std::max(1, CPU_COUNT(&set));
}
#endif
