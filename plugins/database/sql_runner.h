// Runs SQL text on one connection: every statement of the text in turn, each
// taking its parameters' values from the front of the remaining arguments.
//
// Failures of SQLite itself are SqliteFailure()s; the host's own checks of
// the arguments are plain errors.
#pragma once

#include <cstdint>
#include <string_view>

#include "plugins/database/statement_cache.h"
#include "shell/base/status.h"
#include "shell/channels/standard_codec.h"
#include "shell/channels/value_view.h"

namespace rumo::database {

class Connection;

// What a run leaves behind on its connection after the last statement.
struct ExecResult {
  int64_t last_insert_id = 0;  // the connection's last insert row id
  int64_t rows_affected = 0;   // rows changed by the latest INSERT/UPDATE/DELETE
  // Rows the text's last statement changed, its triggers' included: 0 when
  // an insert inserted nothing, and last_insert_id is then an older row's.
  int64_t last_statement_changes = 0;
};

// Fails before anything runs when an argument is of a kind SQLite cannot
// take (list, map, typed list, big integer); the text names its position.
Status CheckArguments(const ListView& arguments);

// One SQL text on one connection, run once or again and again (a batch's
// operations with the same text). A text of a single statement is prepared
// once (or taken from the connection's statement cache), then reset and
// bound anew for each run, and goes back to the cache at the end; other
// texts run statement by statement each time. A statement that failed is
// not kept. The arguments are bound in place, so the call's message must
// outlive the object.
class SqlText {
 public:
  SqlText(Connection& conn, std::string_view sql) : conn_(conn), sql_(sql) {}
  ~SqlText();
  SqlText(const SqlText&) = delete;
  SqlText& operator=(const SqlText&) = delete;

  Connection& connection() const { return conn_; }
  std::string_view sql() const { return sql_; }

  // Prepares each statement and steps it once (enough to complete a
  // statement that returns no rows) before preparing the next. The first
  // failure ends the run; statements before it keep their effects. Without
  // `want_result` the result is left empty (a batch that replies nothing).
  Result<ExecResult> Exec(const ListView& arguments, bool want_result = true);

  // Runs every statement to its end and appends the rows reply of the last
  // one to `out` (which holds the message from its first byte):
  // {"columns": [names], "rows": [[cells]...]}. On failure `out` is as it
  // was.
  Status Query(const ListView& arguments, Bytes& out);

  // Runs every statement to its end, its rows unread: a query whose reply
  // nobody wants.
  Status Run(const ListView& arguments);

 private:
  // Hands each statement of the text, prepared and bound, to `run` with
  // whether it is the last one, until the first failure; a statement that
  // failed is not kept.
  template <class Step>
  Status RunEach(const ListView& arguments, Step&& run);
  // The same for the text's one statement, known already.
  template <class Step>
  Status RunSingle(const ListView& arguments, Step&& run);

  Connection& conn_;
  const std::string_view sql_;
  StatementPtr single_;  // the text's one statement, once it is known to be one
};

inline Result<ExecResult> RunSql(Connection& conn, std::string_view sql, const ListView& arguments) {
  return SqlText(conn, sql).Exec(arguments);
}

inline Status RunQuery(Connection& conn, std::string_view sql, const ListView& arguments, Bytes& out) {
  return SqlText(conn, sql).Query(arguments, out);
}

// Runs every statement but the last to its end and hands back the last one
// prepared and bound (with copies of the values), before its first step: a
// cursor reads it page by page. Null when the text holds no statement.
Result<StatementPtr> PrepareLastStatement(Connection& conn, std::string_view sql, const ListView& arguments);

}  // namespace rumo::database
