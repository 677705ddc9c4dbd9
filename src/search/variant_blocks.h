// The levels of the variant index in blocks for the threads of an ordered plan, as its
// making works on them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "search/ordered_work.h"

// The levels in blocks of `size`, worked on by the threads of an ordered plan: what a
// block gives is taken in order on the calling thread, so what is made is the same for
// any number of threads.
struct LevelBlocks {
  size_t size = 0;
  size_t levels = 0;

  OrderedWorkPlan Plan(int threads) const {
    OrderedWorkPlan plan;
    plan.count = (levels + size - 1) / size;
    plan.threads = std::max(1, threads);
    plan.window = 4 * static_cast<size_t>(plan.threads) + 4;
    return plan;
  }
  std::pair<uint32_t, uint32_t> Levels(size_t block) const {
    return {static_cast<uint32_t>(block * size),
            static_cast<uint32_t>(std::min(levels, (block + 1) * size))};
  }
};
