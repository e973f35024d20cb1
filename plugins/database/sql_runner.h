// Runs SQL text on one connection: every statement of the text in turn, each
// taking its parameters' values from the front of the remaining arguments.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "plugins/database/statement_cache.h"
#include "shell/status.h"
#include "shell/value.h"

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

// Failures of SQLite itself are SqliteFailure()s; the host's own checks of
// the arguments are plain errors.

// Fails before anything runs when an argument is of a kind SQLite cannot
// take (list, map, typed list, big integer); the text names its position.
Status CheckArguments(std::span<const Value> arguments);

// Prepares each statement and steps it once (enough to complete a statement
// that returns no rows) before preparing the next. The first failure ends
// the run; statements before it keep their effects.
Result<ExecResult> RunSql(Connection& conn, std::string_view sql, std::span<const Value> arguments);

// Runs every statement to its end and replies the rows of the last one:
// {"columns": [names], "rows": [[cells]...]}.
Result<Value> RunQuery(Connection& conn, std::string_view sql, std::span<const Value> arguments);

// Runs every statement but the last to its end and hands back the last one
// prepared and bound, before its first step: a cursor reads it page by page.
// Null when the text holds no statement at all.
Result<StatementPtr> PrepareLastStatement(Connection& conn, std::string_view sql, std::span<const Value> arguments);

}  // namespace rumo::database
