// Ordered parallel work: units numbered 0..count-1 are prepared on worker threads in any
// order and consumed on the calling thread strictly in number order.
#pragma once

#include <cstddef>
#include <functional>

struct OrderedWorkPlan {
  size_t count = 0;
  // Threads kept busy, the calling thread included; 1 prepares and consumes each unit in
  // turn on the calling thread and starts no thread.
  int threads = 1;
  // Units prepared but not yet consumed, at most: bounds the memory in flight when the
  // consumer is slower than the workers.
  size_t window = 8;
  // False for a unit only the calling thread may prepare, at its turn (a file this run
  // writes, whose content depends on how far the consumer has come). Null: all may.
  std::function<bool(size_t)> workerMayPrepare;
  // Fills in unit k. Runs on any thread, once per unit; it must touch only unit k's own
  // state and state that nothing writes while the work runs. An exception it throws is
  // thrown again on the calling thread when unit k's turn to be consumed comes.
  std::function<void(size_t)> prepare;
  // Optional: called on the calling thread when unit k's turn comes, before it waits
  // for unit k or prepares it (what goes before the unit in the output, told early).
  std::function<void(size_t)> startTurn;
  // Takes unit k's result, on the calling thread, in order k = 0, 1, 2, ...
  std::function<void(size_t)> consume;
};

// Runs the plan. While the next unit in order is still being prepared, the calling
// thread prepares a later one instead of waiting, so that `threads` cores stay busy
// however the consuming work weighs against the preparing work. Returns when every unit
// is consumed; an exception from consume (or a prepare exception thrown again) stops the
// workers, which are joined before it leaves.
void RunOrderedWork(const OrderedWorkPlan& plan);
