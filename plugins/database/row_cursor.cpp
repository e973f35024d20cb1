#include "plugins/database/row_cursor.h"

#include <sqlite3.h>

#include "plugins/database/row_cells.h"
#include "plugins/database/sqlite_failure.h"

namespace rumo::database {

RowCursor::RowCursor(sqlite3* db, StatementPtr stmt, size_t page_size)
    : db_(db), stmt_(std::move(stmt)), page_size_(page_size ? page_size : 1) {
  if (stmt_) {
    columns_ = ColumnNames(stmt_.get());
    boolean_columns_ = BooleanColumns(stmt_.get());
  } else {
    done_ = true;
  }
}

Result<ValueMap> RowCursor::NextPage(bool& more) {
  more = false;
  ValueList rows;
  while (!done_ && rows.size() < page_size_) {
    if (!row_pending_) {
      int rc = sqlite3_step(stmt_.get());
      if (rc == SQLITE_DONE) {
        done_ = true;
        break;
      }
      if (rc != SQLITE_ROW) return SqliteFailure(db_);
    }
    row_pending_ = false;
    rows.emplace_back(ReadRow(stmt_.get(), boolean_columns_));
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
  more = !done_;
  return RowsReply(columns_, std::move(rows));
}

}  // namespace rumo::database
