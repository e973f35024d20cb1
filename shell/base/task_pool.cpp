#include "shell/base/task_pool.h"

#include <thread>

namespace rumo {

TaskPool::TaskPool(std::chrono::milliseconds idle_timeout) : idle_timeout_(idle_timeout) {}

TaskPool::~TaskPool() {
  std::list<std::thread> finished;
  {
    MutexLock lock(mutex_);
    stopping_ = true;
    work_ready_.SignalAll();
    while (workers_ != 0) all_done_.Wait(mutex_);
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
    MutexLock lock(mutex_);
    queue_.push_back(std::move(task));
    finished.swap(finished_);
    if (idle_ >= queue_.size()) {
      work_ready_.Signal();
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
  MutexLock lock(mutex_);
  return workers_;
}

void TaskPool::WorkerLoop(Worker self) {
  MutexLock lock(mutex_);
  for (;;) {
    if (!queue_.empty()) {
      auto task = std::move(queue_.front());
      queue_.pop_front();
      lock.Unlock();
      task();
      task = nullptr;  // destroy captures outside the lock
      lock.Lock();
      continue;
    }
    if (stopping_) break;
    ++idle_;
    // Woken for work or the stop, or spuriously: look again. Only a
    // wait that timed out with nothing to do ends the worker.
    bool woke = work_ready_.WaitFor(mutex_, idle_timeout_);
    --idle_;
    if (!woke && queue_.empty() && !stopping_) break;
  }
  // Hand this thread's handle over to be joined by someone else.
  finished_.splice(finished_.end(), threads_, self);
  if (--workers_ == 0) all_done_.SignalAll();
}

}  // namespace rumo
