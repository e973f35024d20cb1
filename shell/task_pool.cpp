#include "shell/task_pool.h"

#include <thread>

namespace rumo {

TaskPool::TaskPool(std::chrono::milliseconds idle_timeout) : idle_timeout_(idle_timeout) {}

TaskPool::~TaskPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  work_ready_.notify_all();
  all_done_.wait(lock, [this] { return workers_ == 0; });
}

void TaskPool::Submit(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  queue_.push_back(std::move(task));
  if (idle_ >= queue_.size()) {
    work_ready_.notify_one();
    return;
  }
  ++workers_;
  lock.unlock();
  std::thread([this] { WorkerLoop(); }).detach();
}

size_t TaskPool::workers() const {
  std::lock_guard lock(mutex_);
  return workers_;
}

void TaskPool::WorkerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!queue_.empty()) {
      auto task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      task();
      task = nullptr;  // destroy captures outside the lock
      lock.lock();
      continue;
    }
    if (stopping_) break;
    ++idle_;
    bool woke = work_ready_.wait_for(lock, idle_timeout_, [this] { return !queue_.empty() || stopping_; });
    --idle_;
    if (!woke) break;
  }
  if (--workers_ == 0) all_done_.notify_all();
}

}  // namespace rumo
