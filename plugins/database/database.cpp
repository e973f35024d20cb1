#include "plugins/database/database.h"

namespace rumo::database {

Result<ConnectionLease> Database::Acquire(const TransactionGate::Pass& pass) {
  if (pass.transaction_id()) return pool_->Acquire(pass.connection());
  return pool_->Acquire();
}

int32_t Database::AddCursor(uint64_t connection) {
  std::lock_guard lock(cursors_mutex_);
  int32_t id = ++last_cursor_id_;
  cursors_.emplace(id, connection);
  return id;
}

std::optional<uint64_t> Database::FindCursor(int32_t cursor_id) const {
  std::lock_guard lock(cursors_mutex_);
  auto it = cursors_.find(cursor_id);
  if (it == cursors_.end()) return std::nullopt;
  return it->second;
}

void Database::RemoveCursor(int32_t cursor_id) {
  std::lock_guard lock(cursors_mutex_);
  cursors_.erase(cursor_id);
}

Status Database::Close() {
  transactions_.Close();
  {
    std::lock_guard lock(cursors_mutex_);
    cursors_.clear();
  }
  return pool_->Close();
}

}  // namespace rumo::database
