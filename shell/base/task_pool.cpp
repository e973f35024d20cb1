#include "shell/base/task_pool.h"

#include <algorithm>

namespace rumo {

thread_local TaskPool* TaskPool::current_pool_ = nullptr;
thread_local TaskPool::Worker* TaskPool::current_worker_ = nullptr;

TaskPool::TaskPool(std::chrono::milliseconds idle_timeout) : idle_timeout_(idle_timeout) {}

TaskPool::~TaskPool() {
  std::vector<std::thread> finished;
  {
    MutexLock lock(mutex_);
    stopping_ = true;
    for (Worker& worker : records_) worker.wake.Signal();
    while (workers_ != 0) all_done_.Wait(mutex_);
    finished.swap(finished_);
  }
  // Joined, not merely counted: a thread's own clean-up (thread-local state
  // of the libraries it used) must be over before the pool is gone.
  JoinAll(finished);
}

void TaskPool::JoinAll(std::vector<std::thread>& threads) {
  for (auto& thread : threads) thread.join();
  threads.clear();
}

void TaskPool::Submit(Task task) {
  std::vector<std::thread> finished;
  Worker* to_wake = nullptr;
  {
    MutexLock lock(mutex_);
    finished.swap(finished_);
    if (!idle_.empty()) {
      Worker* worker = idle_.back();
      idle_.pop_back();
      worker->listed = false;
      worker->task = std::move(task);
      // One still finishing its last task finds this one when it returns.
      if (worker->sleeping) to_wake = worker;
    } else {
      Worker* worker = nullptr;
      if (!spare_.empty()) {
        worker = spare_.back();
        spare_.pop_back();
      } else {
        worker = &records_.emplace_back();
      }
      worker->task = std::move(task);
      ++workers_;
      // The new thread waits for the lock before it reads its record.
      worker->thread = std::thread([this, worker] { WorkerLoop(worker); });
    }
  }
  // Signalled after the lock is let go, so that the worker does not wake
  // only to wait for it; its record outlives any worker, so a signal that
  // comes late is only a spurious wake-up.
  if (to_wake) to_wake->wake.Signal();
  JoinAll(finished);
}

void TaskPool::FinishingTask() {
  TaskPool* pool = current_pool_;
  if (pool == nullptr) return;
  MutexLock lock(pool->mutex_);
  pool->MarkIdle(current_worker_);
}

size_t TaskPool::workers() const {
  MutexLock lock(mutex_);
  return workers_;
}

void TaskPool::MarkIdle(Worker* self) {
  if (self->listed) return;
  idle_.push_back(self);
  self->listed = true;
}

void TaskPool::Unlist(Worker* self) {
  if (!self->listed) return;
  idle_.erase(std::find(idle_.begin(), idle_.end(), self));
  self->listed = false;
}

void TaskPool::WorkerLoop(Worker* self) {
  current_pool_ = this;
  current_worker_ = self;
  MutexLock lock(mutex_);
  for (;;) {
    if (self->task) {
      Task task = std::move(self->task);
      lock.Unlock();
      task();
      task = nullptr;  // destroy captures outside the lock
      lock.Lock();
      continue;
    }
    if (stopping_) break;
    MarkIdle(self);
    self->sleeping = true;
    // Woken for work or the stop, or spuriously: look again. Only a
    // wait that timed out with nothing to do ends the worker.
    bool woke = self->wake.WaitFor(mutex_, idle_timeout_);
    self->sleeping = false;
    if (!woke && !self->task && !stopping_) break;
  }
  Unlist(self);
  // Hand this thread's handle over to be joined by someone else, and the
  // record to the next worker started.
  finished_.push_back(std::move(self->thread));
  spare_.push_back(self);
  current_pool_ = nullptr;
  current_worker_ = nullptr;
  if (--workers_ == 0) all_done_.SignalAll();
}

}  // namespace rumo
