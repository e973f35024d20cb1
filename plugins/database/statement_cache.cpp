#include "plugins/database/statement_cache.h"

#include <sqlite3.h>

namespace rumo::database {

void StatementFinalizer::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }

StatementPtr StatementCache::Take(std::string_view sql) {
  auto it = index_.find(sql);
  if (it == index_.end()) return nullptr;
  auto entry = it->second;
  index_.erase(it);
  StatementPtr stmt = std::move(entry->second);
  entries_.erase(entry);
  return stmt;
}

void StatementCache::Put(std::string_view sql, StatementPtr stmt) {
  sqlite3_reset(stmt.get());
  sqlite3_clear_bindings(stmt.get());
  if (index_.count(sql)) return;  // one kept per text; the spare is finalized
  entries_.emplace_front(std::string(sql), std::move(stmt));
  index_.emplace(entries_.front().first, entries_.begin());
  if (entries_.size() > kCapacity) {
    index_.erase(entries_.back().first);
    entries_.pop_back();
  }
}

void StatementCache::Clear() {
  index_.clear();
  entries_.clear();
}

}  // namespace rumo::database
