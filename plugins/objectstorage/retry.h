// Another attempt of an idempotent request after a transient failure:
// exponential backoff with jitter.
#pragma once

#include <atomic>
#include <chrono>

namespace rumo::objectstorage {

struct RetryOptions {
  // Attempts after the first.
  int max_retries = 3;
  // The wait before the first retry; each further one doubles it. Every
  // wait is stretched by a random share of up to half of itself, so that
  // clients that failed together do not come back together.
  std::chrono::milliseconds base_delay{200};
};

class Backoff {
 public:
  explicit Backoff(RetryOptions options, const std::atomic<bool>* cancel = nullptr)
      : options_(options), cancel_(cancel) {}

  // Waits before the next attempt and returns true, or returns false at
  // once when the retries are used up or the cancel flag is set (also
  // while waiting).
  bool Next();

  int retries() const { return retries_; }

  // The wait before retry `n` (1, 2, ...), with `jitter` in [0, 1].
  static std::chrono::milliseconds Delay(const RetryOptions& options, int n, double jitter);

 private:
  RetryOptions options_;
  const std::atomic<bool>* cancel_;
  int retries_ = 0;
};

}  // namespace rumo::objectstorage
