// Ordered parallel work: results come back in number order whatever the timing, the
// window bounds the units in flight, units kept from the workers are prepared by the
// calling thread, and a failure reaches the caller at its turn.
#include "search/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Uneven preparation times, so that workers finish out of order.
void Pause(size_t k) { std::this_thread::sleep_for(std::chrono::microseconds((k * 7919) % 400)); }

TEST(OrderedWork, ConsumesInOrderWithinTheWindow) {
  for (int threads : {1, 2, 5}) {
    SCOPED_TRACE(threads);
    const size_t count = 200;
    std::vector<size_t> results(count, 0);
    std::vector<size_t> consumed;
    std::vector<std::thread::id> preparedBy(count);
    std::atomic<size_t> inFlight{0};
    std::atomic<size_t> mostInFlight{0};
    const std::thread::id caller = std::this_thread::get_id();

    OrderedWorkPlan plan;
    plan.count = count;
    plan.threads = threads;
    plan.window = 4;
    plan.workerMayPrepare = [](size_t k) { return k % 10 != 3; };
    plan.prepare = [&](size_t k) {
      const size_t now = ++inFlight;
      size_t seen = mostInFlight.load();
      while (now > seen && !mostInFlight.compare_exchange_weak(seen, now)) {
      }
      Pause(k);
      results[k] = k * k;
      preparedBy[k] = std::this_thread::get_id();
    };
    std::vector<size_t> turns;
    plan.startTurn = [&](size_t k) {
      EXPECT_EQ(std::this_thread::get_id(), caller);
      EXPECT_EQ(turns.size(), consumed.size());  // each turn starts after the last unit
      turns.push_back(k);
    };
    plan.consume = [&](size_t k) {
      --inFlight;
      EXPECT_EQ(results[k], k * k);
      ASSERT_FALSE(turns.empty());
      EXPECT_EQ(turns.back(), k);
      consumed.push_back(k);
    };
    RunOrderedWork(plan);

    ASSERT_EQ(consumed.size(), count);
    for (size_t k = 0; k < count; ++k) {
      EXPECT_EQ(consumed[k], k);
      if (k % 10 == 3) {
        EXPECT_EQ(preparedBy[k], caller) << k;
      }
    }
    EXPECT_LE(mostInFlight.load(), plan.window);
  }
}

TEST(OrderedWork, AFailureReachesTheCallerAtItsTurn) {
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    std::vector<size_t> consumed;
    OrderedWorkPlan plan;
    plan.count = 50;
    plan.threads = threads;
    plan.prepare = [](size_t k) {
      Pause(k);
      if (k == 17) throw std::runtime_error("unit 17");
    };
    plan.consume = [&](size_t k) { consumed.push_back(k); };
    try {
      RunOrderedWork(plan);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "unit 17");
    }
    // Every unit before the failing one was consumed, none after it.
    ASSERT_EQ(consumed.size(), 17u);
    EXPECT_EQ(consumed.back(), 16u);
  }
}

TEST(OrderedWork, AFailingConsumerStopsTheWorkers) {
  OrderedWorkPlan plan;
  plan.count = 1000;
  plan.threads = 4;
  std::atomic<size_t> prepared{0};
  plan.prepare = [&](size_t) { ++prepared; };
  plan.consume = [](size_t k) {
    if (k == 5) throw std::logic_error("stop");
  };
  EXPECT_THROW(RunOrderedWork(plan), std::logic_error);
  // The window kept the workers from running through the whole plan.
  EXPECT_LE(prepared.load(), 6 + plan.window);
}

}  // namespace
