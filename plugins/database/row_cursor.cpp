/*
 * Pages a statement's rows into an encoder, stepping once past a full page and leaving the
 * statement on the row found there, which the next call adds first without stepping.
 */
#include "plugins/database/row_cursor.h"

#include <sqlite3.h>

#include "plugins/database/sqlite_failure.h"

namespace rumo::database {

// The initialisers run in the class's declaration order, so stmt_ already holds the statement when
// BooleanColumns reads it.
RowCursor::RowCursor(sqlite3* db, StatementPtr stmt, size_t page_size)
    : db_(db), stmt_(std::move(stmt)), page_size_(page_size ? page_size : 1), boolean_columns_(BooleanColumns(stmt_.get())) {
  if (!stmt_) done_ = true;
}

Status RowCursor::NextPage(RowsEncoder& rows) {
  size_t added = 0;
  while (!done_ && added < page_size_) {
    if (!row_pending_) {
      int rc = sqlite3_step(stmt_.get());
      if (rc == SQLITE_DONE) {
        done_ = true;
        break;
      }
      if (rc != SQLITE_ROW) return SqliteFailure(db_);
    }
    row_pending_ = false;
    rows.AddRow();
    ++added;
  }
  if (!done_ && !row_pending_) {
    // One step ahead, so that the page holding the last row says so.
    int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_DONE) {
      done_ = true;
    } else if (rc == SQLITE_ROW) {
      row_pending_ = true;
    } else {
      return SqliteFailure(db_);
    }
  }
  return Status::Ok();
}

}  // namespace rumo::database
