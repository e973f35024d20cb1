/*
 * Spaces out retries with a doubling, jittered wait on the calling thread. Next returns true when
 * another try may start, and false once retries run out or the transfer is cancelled.
 */
#include "plugins/objectstorage/retry.h"

#include <algorithm>
#include <random>
#include <thread>

namespace rumo::objectstorage {

std::chrono::milliseconds Backoff::Delay(const RetryOptions& options, int n, double jitter) {
  // n counts from 1. With a base_delay of 100 ms, n = 3 gives 400 ms and jitter adds up to 200 ms.
  // The cap at 20 bounds the shift.
  const auto base = options.base_delay * (int64_t{1} << std::min(n - 1, 20));
  return base + std::chrono::milliseconds(static_cast<int64_t>(static_cast<double>(base.count()) * 0.5 * jitter));
}

bool Backoff::Next() {
  const auto cancelled = [this] { return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed); };
  if (retries_ >= options_.max_retries || cancelled()) return false;
  ++retries_;
  thread_local std::mt19937_64 random(std::random_device{}());
  const auto wait = Delay(options_, retries_, std::uniform_real_distribution<double>(0.0, 1.0)(random));
  // In slices, so that a cancelled transfer stops waiting soon.
  const auto until = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < until) {
    if (cancelled()) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        std::chrono::milliseconds(20), until - std::chrono::steady_clock::now()));
  }
  // Catches a cancel during the last slice.
  return !cancelled();
}

}  // namespace rumo::objectstorage
