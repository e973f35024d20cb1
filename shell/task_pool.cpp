#include "shell/task_pool.h"

#include <thread>

namespace rumo {

TaskPool::TaskPool(std::chrono::milliseconds idle_timeout) : idle_timeout_(idle_timeout) {}

TaskPool::~TaskPool() {
  std::list<std::thread> finished;
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    work_ready_.notify_all();
    all_done_.wait(lock, [this] { return workers_ == 0; });
    finished.swap(finished_);
  }
  // Joined, not merely counted: a thread's own clean-up (thread-local state
  // of the libraries it used) must be over before the pool is gone.
  JoinFinished(finished);
}

void TaskPool::JoinFinished(std::list<std::thread>& finished) {
  for (auto& thread : finished) thread.join();
  finished.clear();
}

void TaskPool::Submit(std::function<void()> task) {
  std::list<std::thread> finished;
  {
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(task));
    finished.swap(finished_);
    if (idle_ >= queue_.size()) {
      work_ready_.notify_one();
    } else {
      ++workers_;
      threads_.emplace_front();
      Worker self = threads_.begin();
      *self = std::thread([this, self] { WorkerLoop(self); });
    }
  }
  JoinFinished(finished);
}

size_t TaskPool::workers() const {
  std::lock_guard lock(mutex_);
  return workers_;
}

void TaskPool::WorkerLoop(Worker self) {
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
  // Hand this thread's handle over to be joined by someone else.
  finished_.splice(finished_.end(), threads_, self);
  if (--workers_ == 0) all_done_.notify_all();
}

}  // namespace rumo
