// The rows of one query statement, read a page at a time. The statement
// stays open on its connection between pages; it is finalized when the
// cursor goes, which must happen before the connection closes.
#pragma once

#include <cstddef>
#include <vector>

#include "plugins/database/rows_encoder.h"
#include "plugins/database/statement_cache.h"
#include "shell/base/status.h"

struct sqlite3;

namespace rumo::database {

class RowCursor {
 public:
  // `stmt` is prepared and bound and has not been stepped; null stands for
  // a text without statements (no columns, no rows). Pages hold
  // `page_size` rows (at least one).
  RowCursor(sqlite3* db, StatementPtr stmt, size_t page_size);

  // A page's reply, begun at the end of `out`: the caller adds the rows
  // with NextPage and finishes it, with "cursorId" when more() after that.
  RowsEncoder StartPage(Bytes& out) { return RowsEncoder(out, stmt_.get(), boolean_columns_); }

  // Adds the next rows, at most a page of them. Reads one row ahead, so
  // that more() tells whether another page follows; a failure while
  // stepping fails the page with SQLite's text.
  Status NextPage(RowsEncoder& rows);

  bool more() const { return !done_; }

 private:
  sqlite3* db_;
  StatementPtr stmt_;
  const size_t page_size_;
  std::vector<bool> boolean_columns_;
  bool row_pending_ = false;  // the statement stands on a row not sent yet
  bool done_ = false;
};

}  // namespace rumo::database
