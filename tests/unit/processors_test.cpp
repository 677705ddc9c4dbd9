// The default number of threads follows the processors the process may run on, not
// the machine's count: a run under taskset or in a container's CPU set must not start
// more threads than it has processors.
#include "platform/processors.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

namespace {

TEST(Processors, FollowTheAffinityMask) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  const int allowed = CPU_COUNT(&before);
  EXPECT_EQ(UsableProcessors(), allowed);
  EXPECT_LE(UsableProcessors(), static_cast<int>(std::thread::hardware_concurrency()));

  // Pinned to one of its processors, the thread may run one thread at a time.
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int pinned = UsableProcessors();
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(pinned, 1);
}

}  // namespace
