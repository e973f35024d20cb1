// Runs each submitted task on a thread of its own at once: an idle worker
// takes it, or a new worker is started. Workers that stay idle for a while
// end, so the pool grows with the calls in flight and shrinks after.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <thread>

#include "shell/base/mutex.h"

namespace rumo {

class TaskPool {
 public:
  explicit TaskPool(std::chrono::milliseconds idle_timeout = std::chrono::seconds(10));
  // Waits for the running tasks, then joins every worker thread.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void Submit(std::function<void()> task) EXCLUDES(mutex_);

  size_t workers() const EXCLUDES(mutex_);

 private:
  using Worker = std::list<std::thread>::iterator;
  void WorkerLoop(Worker self) EXCLUDES(mutex_);
  // Joins the threads of workers that have ended. Called without the lock.
  void JoinFinished(std::list<std::thread>& finished);

  const std::chrono::milliseconds idle_timeout_;
  mutable Mutex mutex_;
  CondVar work_ready_;
  CondVar all_done_;
  std::deque<std::function<void()>> queue_ GUARDED_BY(mutex_);
  size_t workers_ GUARDED_BY(mutex_) = 0;
  std::list<std::thread> threads_ GUARDED_BY(mutex_);   // running workers
  std::list<std::thread> finished_ GUARDED_BY(mutex_);  // ended workers, not joined yet
  size_t idle_ GUARDED_BY(mutex_) = 0;
  bool stopping_ GUARDED_BY(mutex_) = false;
};

}  // namespace rumo
