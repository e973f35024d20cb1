// "execute", "insert", "update", "query" and "batch".
#include <functional>
#include <span>
#include <string>

#include "plugins/database/error_replies.h"
#include "plugins/database/sql_runner.h"
#include "plugins/database/sqflite_plugin.h"
#include "plugins/database/statement_request.h"
#include "shell/logger.h"

namespace rumo::database {

namespace {

enum class BatchMethod { kInsert, kUpdate, kExecute, kQuery, kUnknown };

BatchMethod ParseBatchMethod(const std::string& name) {
  if (name == "insert") return BatchMethod::kInsert;
  if (name == "update") return BatchMethod::kUpdate;
  if (name == "execute") return BatchMethod::kExecute;
  if (name == "query") return BatchMethod::kQuery;
  return BatchMethod::kUnknown;
}

std::string ArgumentsText(std::span<const Value> arguments) {
  return DebugString(Value(ValueList(arguments.begin(), arguments.end())));
}

// Runs one request on a connection of `pool`, as `method` wants its result.
MethodResult Run(ConnectionPool& pool, BatchMethod method, const StatementRequest& request,
                 const std::function<void(const Result<ExecResult>&)>& on_exec = nullptr) {
  auto lease = pool.Acquire();
  if (!lease.ok()) return lease.error();
  if (method == BatchMethod::kQuery) return RunQuery(lease->connection(), request.sql, request.arguments);
  auto result = RunSql(lease->connection(), request.sql, request.arguments);
  if (on_exec) on_exec(result);
  if (!result.ok()) return result.error();
  switch (method) {
    case BatchMethod::kInsert: return Value(result->last_insert_id);
    case BatchMethod::kUpdate: return Value(result->rows_affected);
    default: return Value();
  }
}

void LogExecResult(const Result<ExecResult>& result) {
  if (result.ok()) {
    RUMO_LOGF("result=database.ExecResult{LastInsertId:%lld, RowsAffected:%lld} err=<nil>\n",
              static_cast<long long>(result->last_insert_id), static_cast<long long>(result->rows_affected));
  } else {
    RUMO_LOGF("result=<nil> err=%s\n", result.error().message().c_str());
  }
}

}  // namespace

MethodResult SqflitePlugin::RunStatement(StatementMethod method, const Value& args) {
  auto open = databases_.Lookup(args);
  if (!open.ok()) {
    if (method == StatementMethod::kUpdate) return PlainError(open.error().message());
    return SqlError(open.error().message());
  }
  auto request = ReadStatementRequest(args.AsMap());
  if (debug()) {
    StatementRequest shown = request.ok() ? *request : StatementRequest{};
    RUMO_LOG("sql= " + std::string(shown.sql) + " args= " + ArgumentsText(shown.arguments));
  }
  if (!request.ok()) return SqlError(request.error().message());

  BatchMethod run_as = BatchMethod::kExecute;
  switch (method) {
    case StatementMethod::kExecute: run_as = BatchMethod::kExecute; break;
    case StatementMethod::kInsert: run_as = BatchMethod::kInsert; break;
    case StatementMethod::kUpdate: run_as = BatchMethod::kUpdate; break;
    case StatementMethod::kQuery: run_as = BatchMethod::kQuery; break;
  }
  std::function<void(const Result<ExecResult>&)> on_exec;
  if (method == StatementMethod::kExecute && debug()) on_exec = LogExecResult;
  MethodResult result = Run(*open->pool, run_as, *request, on_exec);
  if (result.ok()) return result;
  // "insert" and "update" report failures of the SQL itself as plain errors.
  if (method == StatementMethod::kInsert || method == StatementMethod::kUpdate) {
    return PlainError(result.error().message());
  }
  return SqlError(result.error().message());
}

MethodResult SqflitePlugin::Batch(const Value& args) {
  auto open = databases_.Lookup(args);
  if (!open.ok()) return SqlError(open.error().message());
  const ValueMap& map = args.AsMap();
  const Value* operations = map.Find("operations");
  if (!operations) return SqlError("invalid operation");
  if (!operations->is(ValueKind::kList)) return SqlError("invalid operation data format");
  bool no_result = BoolArg(map, "noResult");
  bool continue_on_error = BoolArg(map, "continueOnError");

  // Each operation runs as its own statement: the batch is no transaction,
  // and operations before a stop keep their effects.
  ValueList entries;
  if (!no_result) entries.reserve(operations->AsList().size());
  for (const Value& operation : operations->AsList()) {
    const ValueMap& op = operation.AsMap();
    const Value* method_name = op.Find("method");
    if (!method_name) return SqlError("empty method");
    if (!method_name->is(ValueKind::kString)) return SqlError("invalid method");
    auto request = ReadStatementRequest(op);
    if (!request.ok()) return SqlError(request.error().message());
    BatchMethod method = ParseBatchMethod(method_name->AsString());
    if (method == BatchMethod::kUnknown) return SqlError("Invalid batch param");

    MethodResult result = Run(*open->pool, method, *request);
    if (!result.ok()) {
      if (!continue_on_error) return SqlError(result.error().message());
      Value error_map = ErrorMap(result.error().message());
      WriteErrorMapLine(error_map);
      if (!no_result) entries.push_back(std::move(error_map));
      continue;
    }
    if (!no_result) entries.emplace_back(ValueMap{{"result", std::move(result).value()}});
  }
  if (no_result) return Value();
  return Value(std::move(entries));
}

}  // namespace rumo::database
