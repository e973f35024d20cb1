// "execute", "insert", "update", "query" and "batch".
#include <sqlite3.h>

#include <functional>
#include <span>
#include <string>

#include "plugins/database/call_scope.h"
#include "plugins/database/error_replies.h"
#include "plugins/database/sql_runner.h"
#include "plugins/database/sqlite_failure.h"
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

using ExecObserver = std::function<void(const Result<ExecResult>&)>;

// Runs one request on `conn`, as `method` wants its result.
MethodResult RunOn(Connection& conn, BatchMethod method, const StatementRequest& request,
                   const ExecObserver& on_exec = nullptr) {
  if (method == BatchMethod::kQuery) return RunQuery(conn, request.sql, request.arguments);
  auto result = RunSql(conn, request.sql, request.arguments);
  if (on_exec) on_exec(result);
  if (!result.ok()) return result.error();
  switch (method) {
    // An insert that inserted nothing (OR IGNORE meeting a conflict, a
    // SELECT of no rows) has no row id of its own: the connection's is an
    // older row's, perhaps of another table.
    case BatchMethod::kInsert:
      return result->last_statement_changes == 0 ? Value() : Value(result->last_insert_id);
    case BatchMethod::kUpdate: return Value(result->rows_affected);
    default: return Value();
  }
}

// Runs one request on a connection for the call.
MethodResult Run(CallScope& call, BatchMethod method, const StatementRequest& request,
                 const ExecObserver& on_exec = nullptr) {
  auto lease = call.Acquire();
  if (!lease.ok()) return lease.error();
  return RunOn(lease->connection(), method, request, on_exec);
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
  // "insert" and "update" report what the host finds wrong with the
  // arguments as plain errors, and SQLite's own failures as every other
  // method does.
  auto failure = [method](const Error& error) -> Error {
    if ((method == StatementMethod::kInsert || method == StatementMethod::kUpdate) && !IsSqliteFailure(error)) {
      return PlainError(error.message());
    }
    return SqlError(error.message());
  };
  auto open = databases_.Lookup(args);
  if (!open.ok()) {
    if (method == StatementMethod::kUpdate) return PlainError(open.error().message());
    return SqlError(open.error().message());
  }
  const ValueMap& map = args.AsMap();
  auto request = ReadStatementRequest(map);
  if (debug()) {
    StatementRequest shown = request.ok() ? *request : StatementRequest{};
    RUMO_LOG("sql= " + std::string(shown.sql) + " args= " + ArgumentsText(shown.arguments));
  }
  if (!request.ok()) return SqlError(request.error().message());
  TransactionRequest transaction = ReadTransactionRequest(map, method == StatementMethod::kExecute);
  size_t page_size = method == StatementMethod::kQuery ? ReadCursorPageSize(map) : 0;

  Database& db = *open->db;
  auto ticket = db.BeginCall();
  if (!ticket.ok()) return failure(ticket.error());
  auto pass = db.transactions().Enter(transaction);
  if (!pass.ok()) return failure(pass.error());
  if (verbose() && pass->waited()) RUMO_LOGF("[SQFLITE] database %d: waited for a transaction\n", open->id);
  CallScope call(db, std::move(ticket).value(), std::move(pass).value(), transaction.ends_transaction, verbose());

  if (page_size) return OpenCursor(call, *request, page_size);
  if (transaction.kind == TransactionRequest::Kind::kBegin) return BeginTransaction(call, *request);

  BatchMethod run_as = BatchMethod::kExecute;
  switch (method) {
    case StatementMethod::kExecute: run_as = BatchMethod::kExecute; break;
    case StatementMethod::kInsert: run_as = BatchMethod::kInsert; break;
    case StatementMethod::kUpdate: run_as = BatchMethod::kUpdate; break;
    case StatementMethod::kQuery: run_as = BatchMethod::kQuery; break;
  }
  ExecObserver on_exec;
  if (method == StatementMethod::kExecute && debug()) on_exec = LogExecResult;
  MethodResult result = Run(call, run_as, *request, on_exec);
  if (result.ok()) return result;
  return failure(result.error());
}

MethodResult SqflitePlugin::BeginTransaction(CallScope& call, const StatementRequest& request) {
  auto lease = call.Acquire();
  if (!lease.ok()) return SqlError(lease.error().message());
  Connection& conn = lease->connection();
  // A connection already inside a transaction (one begun without an id) is
  // not this call's to claim.
  bool was_in_transaction = conn.InTransaction();
  auto result = RunSql(conn, request.sql, request.arguments);
  if (debug()) LogExecResult(result);
  if (!was_in_transaction && conn.InTransaction()) {
    if (!result.ok()) {
      // The caller learns that its transaction did not start; one left
      // half-begun would swallow every later statement.
      (void)sqlite3_exec(conn.db(), "ROLLBACK", nullptr, nullptr, nullptr);
      return SqlError(result.error().message());
    }
    int32_t id = call.db().transactions().Began(call.pass(), conn.serial());
    if (verbose()) RUMO_LOGF("[SQFLITE] transaction %d began\n", id);
    return Value(ValueMap{{"transactionId", id}});
  }
  if (!result.ok()) return SqlError(result.error().message());
  return Value();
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
  TransactionRequest transaction = ReadTransactionRequest(map, false);

  Database& db = *open->db;
  auto ticket = db.BeginCall();
  if (!ticket.ok()) return SqlError(ticket.error().message());
  auto pass = db.transactions().Enter(transaction);
  if (!pass.ok()) return SqlError(pass.error().message());
  if (verbose() && pass->waited()) RUMO_LOGF("[SQFLITE] database %d: waited for a transaction\n", open->id);
  CallScope call(db, std::move(ticket).value(), std::move(pass).value(), false, verbose());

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

    MethodResult result = Run(call, method, *request);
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
