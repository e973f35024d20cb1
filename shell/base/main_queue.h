// Work handed to the main thread: posted from any thread, run by the main
// loop in posting order. Posting to an empty queue wakes the loop through the
// given function; work posted behind it rides on that wake-up.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "shell/base/mutex.h"
#include "shell/base/task.h"

namespace rumo {

class MainQueue {
 public:
  using Wake = std::function<void()>;

  explicit MainQueue(Wake wake = nullptr) : wake_(std::move(wake)) {}

  void SetWake(Wake wake) EXCLUDES(mutex_);
  void Post(Task work) EXCLUDES(mutex_);
  // Runs the work posted so far; work posted meanwhile waits for the next call.
  // Returns the number of items run.
  size_t RunPending() EXCLUDES(mutex_);
  // True when all work posted so far has finished running. Whoever sees it
  // true knows that everything it posted before has been done.
  bool Idle() const { return unfinished_.load(std::memory_order_acquire) == 0; }

 private:
  Mutex mutex_;
  std::atomic<size_t> unfinished_{0};
  std::vector<Task> pending_ GUARDED_BY(mutex_);
  // Storage kept between turns (touched only by RunPending's caller).
  std::vector<Task> spare_;
  Wake wake_ GUARDED_BY(mutex_);
};

}  // namespace rumo
