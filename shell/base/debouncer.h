// Coalesces a burst of triggers into one run, a fixed delay after the last
// trigger. The owner polls it from its loop; times are nanoseconds on any
// monotonic clock the owner uses consistently.
#pragma once

#include <cstdint>
#include <optional>

namespace rumo {

class Debouncer {
 public:
  explicit Debouncer(uint64_t delay_nanos) : delay_(delay_nanos) {}

  void Trigger(uint64_t now) { due_ = now + delay_; }
  // True once, when a trigger's delay has passed.
  bool TakeIfDue(uint64_t now) {
    if (!due_ || *due_ > now) return false;
    due_.reset();
    return true;
  }
  // Nanoseconds until the run is due; 0 when it is; UINT64_MAX when none waits.
  uint64_t NanosUntilDue(uint64_t now) const {
    if (!due_) return UINT64_MAX;
    return *due_ <= now ? 0 : *due_ - now;
  }

 private:
  uint64_t delay_;
  std::optional<uint64_t> due_;
};

}  // namespace rumo
