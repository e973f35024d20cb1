// What the listener of one transfer hears, whatever retries, resumed
// attempts and parallel parts do underneath: bytes handled only ever rise,
// and each event's step is its rise over the one before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "plugins/objectstorage/progress.h"

namespace rumo::objectstorage {

// Safe to call from several threads; events reach the listener one at a
// time, in the order of their bytes.
class MonotonicProgress {
 public:
  explicit MonotonicProgress(ProgressListener& listener) : listener_(&listener) {}

  void Started(int64_t total);
  // Dropped unless `consumed` passes what was reported before.
  void Transferred(int64_t consumed, int64_t total);
  void Completed(int64_t total);
  void Failed(int64_t total);

 private:
  std::mutex mutex_;
  ProgressListener* listener_;
  int64_t reported_ = 0;
};

// An upload's bytes sent, summed over its parts; each part counts the most
// that any of its attempts has sent, so a retried part adds nothing until
// it passes its earlier attempt.
class PartProgress {
 public:
  PartProgress(MonotonicProgress& out, int64_t total, size_t parts) : out_(&out), total_(total), sent_(parts, 0) {}

  // Part `index` has sent `sent` bytes in its current attempt.
  void PartSent(size_t index, int64_t sent);

 private:
  std::mutex mutex_;
  MonotonicProgress* out_;
  int64_t total_;
  int64_t sum_ = 0;
  std::vector<int64_t> sent_;
};

}  // namespace rumo::objectstorage
