// Per-thread scratch objects: one per thread, kept between calls, and destroyed whole
// when the thread ends (the Windows build keeps them in fiber-local slots, since
// MinGW-w64's thread_local destroys them after their storage is freed).
#include "platform/thread_scratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t kIntact = 0x5C7A7C4F00D5EEDULL;

struct Tracked {
  static inline std::atomic<int> made{0};
  static inline std::atomic<int> released{0};
  static inline std::atomic<int> damaged{0};

  Tracked() { ++made; }
  ~Tracked() {
    if (mark != kIntact || data.size() != 1000 || data[999] != 999) ++damaged;
    ++released;
  }

  uint64_t mark = kIntact;
  std::vector<int> data;
};

TEST(ThreadScratchTest, EachThreadKeepsItsOwnObjectUntilItEnds) {
  constexpr int kThreads = 4;
  const int madeBefore = Tracked::made;
  const int releasedBefore = Tracked::released;
  std::vector<const void*> seen(kThreads);
  std::atomic<int> kept{0};
  for (int round = 0; round < 2; ++round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, &seen, &kept] {
        Tracked& first = ThreadScratch<Tracked>();
        first.data.resize(1000);
        for (int i = 0; i < 1000; ++i) first.data[i] = i;
        if (&ThreadScratch<Tracked>() == &first) ++kept;
        seen[t] = &first;
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int a = 0; a < kThreads; ++a) {
      for (int b = a + 1; b < kThreads; ++b) EXPECT_NE(seen[a], seen[b]);
    }
  }
  EXPECT_EQ(kept, 2 * kThreads);
  EXPECT_EQ(Tracked::made - madeBefore, 2 * kThreads);
  EXPECT_EQ(Tracked::released - releasedBefore, 2 * kThreads);
  EXPECT_EQ(Tracked::damaged, 0);
}

}  // namespace
