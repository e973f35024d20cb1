// Prepared statements kept on a connection for SQL texts that come back.
//
// The Flutter side sends the same text again and again (every row of a
// batch insert, every BEGIN and COMMIT); preparing it anew each time costs
// more than running it. Only texts that hold exactly one statement are kept,
// each reset and with its bindings cleared, so a kept statement holds no
// lock and no pointer into a finished call's arguments. The cache is small
// and looked through in place: taking and giving back allocate nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
  // Resets `stmt` and keeps it for `sql` (one per text: a spare is
  // finalized), dropping the statement given back longest ago beyond the
  // capacity.
  void Put(std::string_view sql, StatementPtr stmt);
  // Finalizes every kept statement (before the connection closes).
  void Clear();

 private:
  struct Entry {
    std::string sql;
    StatementPtr stmt;  // null while taken
    uint64_t given_back = 0;
  };
  std::vector<Entry> entries_;
  uint64_t clock_ = 0;
};

}  // namespace rumo::database
