#include "shell/main_queue.h"

namespace rumo {

void MainQueue::SetWake(Wake wake) {
  MutexLock lock(mutex_);
  wake_ = std::move(wake);
}

void MainQueue::Post(std::function<void()> work) {
  Wake wake;
  {
    MutexLock lock(mutex_);
    // Work already waiting has woken the loop, which has not taken it yet and
    // will take this with it: one wake-up per batch, not per item.
    if (pending_.empty()) wake = wake_;
    pending_.push_back(std::move(work));
  }
  if (wake) wake();
}

size_t MainQueue::RunPending() {
  std::vector<std::function<void()>> batch;
  {
    MutexLock lock(mutex_);
    batch.swap(pending_);
  }
  for (auto& work : batch) work();
  return batch.size();
}

}  // namespace rumo
