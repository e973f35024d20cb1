// What the listener of one transfer hears, whatever retries, resumed
// attempts and parallel parts do underneath: bytes handled only ever rise,
// and each event's step is its rise over the one before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugins/objectstorage/progress.h"
#include "shell/base/mutex.h"

namespace rumo::objectstorage {

// Safe to call from several threads; events reach the listener one at a
// time, in the order of their bytes.
class MonotonicProgress {
 public:
  explicit MonotonicProgress(ProgressListener& listener) : listener_(&listener) {}

  void Started(int64_t total) EXCLUDES(mutex_);
  // Dropped unless `consumed` passes what was reported before.
  void Transferred(int64_t consumed, int64_t total) EXCLUDES(mutex_);
  void Completed(int64_t total) EXCLUDES(mutex_);
  void Failed(int64_t total) EXCLUDES(mutex_);

 private:
  Mutex mutex_;
  ProgressListener* const listener_ PT_GUARDED_BY(mutex_);
  int64_t reported_ GUARDED_BY(mutex_) = 0;
};

// An upload's bytes sent, summed over its parts; each part counts the most
// that any of its attempts has sent, so a retried part adds nothing until
// it passes its earlier attempt.
class PartProgress {
 public:
  PartProgress(MonotonicProgress& out, int64_t total, size_t parts) : out_(&out), total_(total), sent_(parts, 0) {}

  // Part `index` has sent `sent` bytes in its current attempt.
  void PartSent(size_t index, int64_t sent) EXCLUDES(mutex_);

 private:
  Mutex mutex_;
  MonotonicProgress* const out_;
  const int64_t total_;
  int64_t sum_ GUARDED_BY(mutex_) = 0;
  std::vector<int64_t> sent_ GUARDED_BY(mutex_);
};

}  // namespace rumo::objectstorage
