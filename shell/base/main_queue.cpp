#include "shell/base/main_queue.h"

namespace rumo {

void MainQueue::SetWake(Wake wake) {
  MutexLock lock(mutex_);
  wake_ = std::move(wake);
}

void MainQueue::Post(Task work) {
  Wake wake;
  {
    MutexLock lock(mutex_);
    // Work already waiting has woken the loop, which has not taken it yet and
    // will take this with it: one wake-up per batch, not per item.
    if (pending_.empty()) wake = wake_;
    pending_.push_back(std::move(work));
    unfinished_.fetch_add(1, std::memory_order_relaxed);
  }
  if (wake) wake();
}

size_t MainQueue::RunPending() {
  // The batch takes the storage the last turn left: once both vectors have
  // grown to the traffic, a turn allocates nothing. (A nested call finds the
  // spare taken and simply allocates.)
  std::vector<Task> batch = std::move(spare_);
  {
    MutexLock lock(mutex_);
    batch.swap(pending_);
  }
  for (auto& work : batch) {
    work();
    unfinished_.fetch_sub(1, std::memory_order_release);
  }
  size_t count = batch.size();
  batch.clear();
  spare_ = std::move(batch);
  return count;
}

}  // namespace rumo
