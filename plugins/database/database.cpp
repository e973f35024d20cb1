/*
 * Counts the calls running on one open database and shuts it down around them. BeginCall counts a
 * call in and its ticket's destructor counts it out. Close refuses new calls, closes the gate and
 * the pool, then waits for the count to reach zero, so a thread that still holds a ticket must not
 * call it.
 */
#include "plugins/database/database.h"

#include "plugins/database/closed_text.h"

namespace rumo::database {

Database::CallTicket::~CallTicket() {
  if (!db_) return;
  MutexLock lock(db_->calls_mutex_);
  if (--db_->running_calls_ == 0) db_->calls_ended_.SignalAll();
}

Result<Database::CallTicket> Database::BeginCall() {
  MutexLock lock(calls_mutex_);
  // Checked under the same lock as the count is raised, so either Close waits for this call or
  // this call sees closing_. The mutex orders the two, hence the relaxed load.
  if (closing_.load(std::memory_order_relaxed)) return Error(kClosedText);
  ++running_calls_;
  return CallTicket(this);
}

Result<ConnectionLease> Database::Acquire(const TransactionGate::Pass& pass) {
  if (pass.transaction_id()) return pool_->Acquire(pass.connection());
  return pool_->Acquire();
}

int32_t Database::AddCursor(uint64_t connection) {
  MutexLock lock(cursors_mutex_);
  int32_t id = ++last_cursor_id_;
  cursors_.emplace(id, connection);
  return id;
}

std::optional<uint64_t> Database::FindCursor(int32_t cursor_id) const {
  MutexLock lock(cursors_mutex_);
  auto it = cursors_.find(cursor_id);
  if (it == cursors_.end()) return std::nullopt;
  return it->second;
}

void Database::RemoveCursor(int32_t cursor_id) {
  MutexLock lock(cursors_mutex_);
  cursors_.erase(cursor_id);
}

Status Database::Close() {
  {
    MutexLock lock(calls_mutex_);
    closing_.store(true, std::memory_order_release);
  }
  transactions_.Close();
  {
    MutexLock lock(cursors_mutex_);
    cursors_.clear();
  }
  Status closed = pool_->Close();
  // The calls still running fail at their next statement; their connections
  // close as they come back.
  MutexLock lock(calls_mutex_);
  while (running_calls_ != 0) calls_ended_.Wait(calls_mutex_);
  return closed;
}

}  // namespace rumo::database
