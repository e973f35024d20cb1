// Runs each submitted task on a thread of its own at once: an idle worker
// takes it, or a new worker is started. Workers that stay idle for a while
// end, so the pool grows with the calls in flight and shrinks after.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace rumo {

class TaskPool {
 public:
  explicit TaskPool(std::chrono::milliseconds idle_timeout = std::chrono::seconds(10));
  // Waits for the running tasks, then joins every worker thread.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void Submit(std::function<void()> task);

  size_t workers() const;

 private:
  using Worker = std::list<std::thread>::iterator;
  void WorkerLoop(Worker self);
  // Joins the threads of workers that have ended. Called without the lock.
  void JoinFinished(std::list<std::thread>& finished);

  const std::chrono::milliseconds idle_timeout_;
  mutable std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable all_done_;
  std::deque<std::function<void()>> queue_;
  size_t workers_ = 0;
  std::list<std::thread> threads_;    // running workers
  std::list<std::thread> finished_;   // ended workers, not joined yet
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace rumo
