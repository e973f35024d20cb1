// Runs each submitted task on a thread of its own at once: an idle worker
// takes it, or a new worker is started. Workers that stay idle for a while
// end, so the pool grows with the calls in flight and shrinks after.
//
// A task goes straight to one idle worker (the one idle last, whose caches
// are warm), woken only if it sleeps; there is no shared queue to contend on.
#pragma once

#include <chrono>
#include <cstddef>
#include <list>
#include <thread>
#include <vector>

#include "shell/base/mutex.h"
#include "shell/base/task.h"

namespace rumo {

class TaskPool {
 public:
  explicit TaskPool(std::chrono::milliseconds idle_timeout = std::chrono::seconds(10));
  // Waits for the running tasks, then joins every worker thread.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void Submit(Task task) EXCLUDES(mutex_);

  // Called by a running task that has only quick work left (handing over
  // its reply, say): from here its worker counts as idle, so a task
  // submitted meanwhile goes to it, to start as soon as this one returns,
  // rather than to a new thread. Does nothing outside a pool's worker.
  static void FinishingTask();

  size_t workers() const EXCLUDES(mutex_);

 private:
  // One worker's record. Records are kept until the pool is destroyed and
  // reused by later workers, so a late signal never reaches freed memory.
  struct Worker {
    std::thread thread;
    CondVar wake;        // signalled when a task or the stop is handed over
    Task task;           // the task handed over, not started yet (mutex_)
    bool sleeping = false;  // waiting on `wake` (mutex_)
    bool listed = false;    // in idle_ (mutex_)
  };

  // The pool and record of the worker running on this thread, if any.
  static thread_local TaskPool* current_pool_;
  static thread_local Worker* current_worker_;

  void WorkerLoop(Worker* self) EXCLUDES(mutex_);
  void MarkIdle(Worker* self) REQUIRES(mutex_);
  void Unlist(Worker* self) REQUIRES(mutex_);
  static void JoinAll(std::vector<std::thread>& threads);

  const std::chrono::milliseconds idle_timeout_;
  mutable Mutex mutex_;
  CondVar all_done_;
  std::list<Worker> records_ GUARDED_BY(mutex_);  // every record ever made
  std::vector<Worker*> spare_ GUARDED_BY(mutex_);  // records without a thread
  std::vector<Worker*> idle_ GUARDED_BY(mutex_);   // the last one idle on top
  std::vector<std::thread> finished_ GUARDED_BY(mutex_);  // ended, not joined yet
  size_t workers_ GUARDED_BY(mutex_) = 0;
  bool stopping_ GUARDED_BY(mutex_) = false;
};

}  // namespace rumo
