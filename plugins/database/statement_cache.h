// Prepared statements kept on a connection for SQL texts that come back.
//
// The Flutter side sends the same text again and again (every row of a
// batch insert, every BEGIN and COMMIT); preparing it anew each time costs
// more than running it. Only texts that hold exactly one statement are kept,
// each reset and with its bindings cleared, so a kept statement holds no
// lock and no pointer into a finished call's arguments.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3_stmt;

namespace rumo::database {

struct StatementFinalizer {
  void operator()(sqlite3_stmt* stmt) const;
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

class StatementCache {
 public:
  static constexpr size_t kCapacity = 16;

  // The kept statement for `sql`, taken out of the cache; null when none.
  StatementPtr Take(std::string_view sql);
  // Resets `stmt` and keeps it for `sql`, dropping the least recently used
  // statement beyond the capacity.
  void Put(std::string_view sql, StatementPtr stmt);
  // Finalizes every kept statement (before the connection closes).
  void Clear();

 private:
  // Most recently used at the front.
  std::list<std::pair<std::string, StatementPtr>> entries_;
  std::unordered_map<std::string_view, decltype(entries_)::iterator> index_;
};

}  // namespace rumo::database
