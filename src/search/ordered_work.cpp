#include "search/ordered_work.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

enum class UnitState : unsigned char { kOpen, kClaimed, kReady };

class OrderedWork {
 public:
  explicit OrderedWork(const OrderedWorkPlan& plan)
      : plan_(plan), state_(plan.count, UnitState::kOpen), failures_(plan.count) {}

  ~OrderedWork() { StopWorkers(); }

  void Run() {
    const size_t workers = static_cast<size_t>(std::max(1, plan_.threads)) - 1;
    for (size_t i = 0; i < std::min(workers, plan_.count); ++i) {
      threads_.emplace_back([this] { WorkerLoop(); });
    }
    for (size_t k = 0; k < plan_.count; ++k) {
      if (plan_.startTurn) plan_.startTurn(k);
      TakeTurn(k);
      if (failures_[k]) std::rethrow_exception(failures_[k]);
      plan_.consume(k);
      std::lock_guard<std::mutex> lock(mutex_);
      consumed_ = k + 1;
      workerWake_.notify_all();
    }
    StopWorkers();
  }

 private:
  // The next open unit a worker may take, inside the window; marks it claimed. Units
  // only the consumer prepares are stepped over and stay open. Needs mutex_.
  bool ClaimForWorker(size_t& unit) {
    const size_t end = std::min(plan_.count, consumed_ + std::max<size_t>(1, plan_.window));
    while (nextClaim_ < end) {
      const size_t k = nextClaim_++;
      if (state_[k] != UnitState::kOpen) continue;
      if (plan_.workerMayPrepare && !plan_.workerMayPrepare(k)) continue;
      state_[k] = UnitState::kClaimed;
      unit = k;
      return true;
    }
    return false;
  }

  // Prepares unit k outside the lock, keeping what it throws for the consumer.
  void Prepare(size_t k) {
    try {
      plan_.prepare(k);
    } catch (...) {
      failures_[k] = std::current_exception();
    }
  }

  void WorkerLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      size_t k = 0;
      if (!ClaimForWorker(k)) {
        if (nextClaim_ >= plan_.count) return;
        workerWake_.wait(lock);
        continue;
      }
      lock.unlock();
      Prepare(k);
      lock.lock();
      state_[k] = UnitState::kReady;
      consumerWake_.notify_one();
    }
  }

  // Returns once unit k is ready, preparing it, or a later unit while a worker is busy
  // with it.
  void TakeTurn(size_t k) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (state_[k] != UnitState::kReady) {
      size_t unit = k;
      if (state_[k] == UnitState::kOpen) {
        state_[k] = UnitState::kClaimed;
      } else if (!ClaimForWorker(unit)) {
        consumerWake_.wait(lock);
        continue;
      }
      lock.unlock();
      Prepare(unit);
      lock.lock();
      state_[unit] = UnitState::kReady;
    }
  }

  void StopWorkers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      workerWake_.notify_all();
    }
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
    threads_.clear();
  }

  const OrderedWorkPlan& plan_;
  std::mutex mutex_;
  std::condition_variable workerWake_;    // a unit was consumed, or the work stops
  std::condition_variable consumerWake_;  // a worker finished a unit
  // Guarded by mutex_: the states, the claim cursor, the consumed count, stop_. A
  // failure slot is written by its unit's preparer before the unit is marked ready
  // and read by the consumer after it saw it ready.
  std::vector<UnitState> state_;
  std::vector<std::exception_ptr> failures_;
  size_t nextClaim_ = 0;
  size_t consumed_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

void RunOrderedWork(const OrderedWorkPlan& plan) {
  if (plan.threads <= 1 || plan.count <= 1) {
    for (size_t k = 0; k < plan.count; ++k) {
      if (plan.startTurn) plan.startTurn(k);
      plan.prepare(k);
      plan.consume(k);
    }
    return;
  }
  OrderedWork work(plan);
  work.Run();
}
