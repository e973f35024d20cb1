/*
 * Passes progress from worker threads to one listener. PartProgress turns each part's count into a
 * single sum and hands it to MonotonicProgress, which drops counts that don't rise. Locks are
 * taken in that order, and the listener runs with them held.
 */
#include "plugins/objectstorage/transfer_progress.h"

namespace rumo::objectstorage {

void MonotonicProgress::Started(int64_t total) {
  MutexLock lock(mutex_);
  listener_->ProgressChanged({0, total, 0, ProgressEventKind::kStarted});
}

void MonotonicProgress::Transferred(int64_t consumed, int64_t total) {
  MutexLock lock(mutex_);
  if (consumed <= reported_) return;
  const int64_t step = consumed - reported_;
  reported_ = consumed;
  listener_->ProgressChanged({consumed, total, step, ProgressEventKind::kTransferred});
}

void MonotonicProgress::Completed(int64_t total) {
  MutexLock lock(mutex_);
  listener_->ProgressChanged({total, total, 0, ProgressEventKind::kCompleted});
}

void MonotonicProgress::Failed(int64_t total) {
  MutexLock lock(mutex_);
  listener_->ProgressChanged({0, total, 0, ProgressEventKind::kFailed});
}

void PartProgress::PartSent(size_t index, int64_t sent) {
  MutexLock lock(mutex_);
  if (index >= sent_.size() || sent <= sent_[index]) return;
  // Only the part's rise is added: after 5 bytes, a retry at 3 is dropped and one at 8 adds 3.
  sum_ += sent - sent_[index];
  sent_[index] = sent;
  out_->Transferred(sum_, total_);
}

}  // namespace rumo::objectstorage
