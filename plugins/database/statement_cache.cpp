/*
 * Looks prepared statements up by exact SQL text. Take moves a statement out but leaves its entry
 * and text behind, so the Put that follows finds the same slot without a new string. Each
 * statement kept is stamped from a rising counter, which shows the one given back longest ago.
 */
#include "plugins/database/statement_cache.h"

#include <sqlite3.h>

namespace rumo::database {

void StatementFinalizer::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }

StatementPtr StatementCache::Take(std::string_view sql) {
  for (Entry& entry : entries_) {
    if (entry.stmt && entry.sql == sql) return std::move(entry.stmt);
  }
  return nullptr;
}

void StatementCache::Put(std::string_view sql, StatementPtr stmt) {
  sqlite3_reset(stmt.get());
  sqlite3_clear_bindings(stmt.get());
  Entry* free_entry = nullptr;  // a taken one whose statement did not come back
  Entry* oldest = nullptr;
  for (Entry& entry : entries_) {
    if (entry.sql == sql) {
      if (entry.stmt) return;  // one kept per text; the spare is finalized
      entry.stmt = std::move(stmt);
      entry.given_back = ++clock_;
      return;
    }
    if (!entry.stmt && !free_entry) free_entry = &entry;
    if (!oldest || entry.given_back < oldest->given_back) oldest = &entry;
  }
  if (entries_.size() < kCapacity) {
    entries_.push_back(Entry{std::string(sql), std::move(stmt), ++clock_});
    return;
  }
  // An entry whose statement is out goes first, so a ready one is finalized only when all 16 are
  // filled.
  Entry& replaced = free_entry ? *free_entry : *oldest;
  replaced.sql.assign(sql);
  replaced.stmt = std::move(stmt);
  replaced.given_back = ++clock_;
}

void StatementCache::Clear() { entries_.clear(); }

}  // namespace rumo::database
