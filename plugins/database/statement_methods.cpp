// "execute", "insert", "update", "query" and "batch". Their arguments are
// read in place from the call's message and their replies written straight
// into the reply's bytes: a batch of ten thousand rows or a query of as
// many gets no Value per cell.
#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>

#include "plugins/database/call_scope.h"
#include "plugins/database/closed_text.h"
#include "plugins/database/error_replies.h"
#include "plugins/database/sql_runner.h"
#include "plugins/database/sqflite_plugin.h"
#include "plugins/database/statement_request.h"
#include "shell/base/logger.h"
#include "shell/channels/codec_writer.h"

namespace rumo::database {

namespace {

enum class BatchMethod { kInsert, kUpdate, kExecute, kQuery, kUnknown };

BatchMethod ParseBatchMethod(std::string_view name) {
  if (name == "insert") return BatchMethod::kInsert;
  if (name == "update") return BatchMethod::kUpdate;
  if (name == "execute") return BatchMethod::kExecute;
  if (name == "query") return BatchMethod::kQuery;
  return BatchMethod::kUnknown;
}

// The most an insert's, update's or execute's result takes: an int64.
constexpr size_t kResultSize = 9;
// A batch entry's result: a one-entry map, "result", then the result.
constexpr size_t kBatchEntrySize = 2 + 8 + kResultSize;

// A success envelope to write the reply into, with room for `size` bytes
// after its leading 0, so that a small reply is never regrown.
Bytes StartReply(size_t size) {
  Bytes reply;
  reply.reserve(1 + size);
  reply.push_back(0);
  return reply;
}

// What an "insert", "update" or "execute" replies for a run.
void WriteResult(CodecWriter& out, BatchMethod method, const ExecResult& result) {
  switch (method) {
    // An insert that inserted nothing (OR IGNORE meeting a conflict, a
    // SELECT of no rows) has no row id of its own: the connection's is an
    // older row's, perhaps of another table.
    case BatchMethod::kInsert:
      if (result.last_statement_changes == 0) {
        out.Null();
      } else {
        out.Int64(result.last_insert_id);
      }
      return;
    case BatchMethod::kUpdate: out.Int64(result.rows_affected); return;
    default: out.Null();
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

Result<Bytes> SqflitePlugin::RunStatement(StatementMethod method, const EncodedCall& invocation) {
  const ErrorReplies errors(method == StatementMethod::kExecute  ? FailingMethod::kExecute
                            : method == StatementMethod::kInsert ? FailingMethod::kInsert
                            : method == StatementMethod::kUpdate ? FailingMethod::kUpdate
                                                                 : FailingMethod::kQuery);
  // Its entries located by the message's check: looking keys up steps over
  // no value.
  const std::optional<MapView>& map = invocation.map;
  auto open = databases_.Lookup(map ? &*map : nullptr);
  if (!open.ok()) return errors.UnknownDatabase(open.error());
  auto request = ReadStatementRequest(*map);
  if (debug()) {
    StatementRequest shown = request.ok() ? *request : StatementRequest{};
    RUMO_LOG("sql= " + std::string(shown.sql) + " args= " + DebugString(shown.arguments.ToValue()));
  }
  if (!request.ok()) return errors.Arguments(request.error().message());
  TransactionRequest transaction = ReadTransactionRequest(*map, method == StatementMethod::kExecute);
  size_t page_size = method == StatementMethod::kQuery ? ReadCursorPageSize(*map) : 0;

  Database& db = *open->db;
  auto ticket = db.BeginCall();
  if (!ticket.ok()) return errors.Run(ticket.error());
  auto pass = db.transactions().Enter(transaction);
  if (!pass.ok()) return errors.Run(pass.error());
  if (verbose() && pass->waited()) RUMO_LOGF("[SQFLITE] database %d: waited for a transaction\n", open->id);
  CallScope call(db, std::move(ticket).value(), std::move(pass).value(), transaction.ends_transaction, verbose());

  if (page_size) return OpenCursor(call, *request, page_size);
  if (transaction.kind == TransactionRequest::Kind::kBegin) return BeginTransaction(call, *request);

  auto lease = call.Acquire();
  if (!lease.ok()) return errors.Run(lease.error());
  SqlText text(lease->connection(), request->sql);
  // A query's rows grow the reply as they come.
  Bytes reply = StartReply(method == StatementMethod::kQuery ? 0 : kResultSize);
  if (method == StatementMethod::kQuery) {
    if (Status done = text.Query(request->arguments, reply); !done.ok()) return errors.Run(done.error());
    return reply;
  }
  auto result = text.Exec(request->arguments);
  if (method == StatementMethod::kExecute && debug()) LogExecResult(result);
  if (!result.ok()) return errors.Run(result.error());
  CodecWriter out(reply);
  switch (method) {
    case StatementMethod::kInsert: WriteResult(out, BatchMethod::kInsert, *result); break;
    case StatementMethod::kUpdate: WriteResult(out, BatchMethod::kUpdate, *result); break;
    default: out.Null();
  }
  return reply;
}

Result<Bytes> SqflitePlugin::BeginTransaction(CallScope& call, const StatementRequest& request) {
  const ErrorReplies errors(FailingMethod::kExecute);
  auto lease = call.Acquire();
  if (!lease.ok()) return errors.Run(lease.error());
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
      return errors.Run(result.error());
    }
    int32_t id = call.db().transactions().Began(call.pass(), conn.serial());
    if (verbose()) RUMO_LOGF("[SQFLITE] transaction %d began\n", id);
    return EncodeSuccessEnvelope(Value(ValueMap{{"transactionId", id}}));
  }
  if (!result.ok()) return errors.Run(result.error());
  return EncodeSuccessEnvelope(Value());
}

Result<Bytes> SqflitePlugin::Batch(const EncodedCall& invocation) {
  const ErrorReplies errors(FailingMethod::kBatch);
  // Its entries located by the message's check: looking keys up steps over
  // no value.
  const std::optional<MapView>& map = invocation.map;
  auto open = databases_.Lookup(map ? &*map : nullptr);
  if (!open.ok()) return errors.UnknownDatabase(open.error());
  auto operations = map->Find("operations");
  if (!operations) return errors.Arguments("invalid operation");
  if (!operations->is(ValueKind::kList)) return errors.Arguments("invalid operation data format");
  bool no_result = BoolArg(*map, "noResult");
  bool continue_on_error = BoolArg(*map, "continueOnError");
  TransactionRequest transaction = ReadTransactionRequest(*map, false);

  Database& db = *open->db;
  auto ticket = db.BeginCall();
  if (!ticket.ok()) return errors.Run(ticket.error());
  auto pass = db.transactions().Enter(transaction);
  if (!pass.ok()) return errors.Run(pass.error());
  if (verbose() && pass->waited()) RUMO_LOGF("[SQFLITE] database %d: waited for a transaction\n", open->id);
  CallScope call(db, std::move(ticket).value(), std::move(pass).value(), false, verbose());

  const ListView list = operations->AsList();
  // The list's header (at most 5 bytes) and each entry's result; queries'
  // rows grow it beyond.
  Bytes reply = StartReply(no_result ? 0 : 5 + list.size() * kBatchEntrySize);
  CodecWriter out(reply);
  if (!no_result) out.ListHeader(list.size());

  // Each operation runs as its own statement: the batch is no transaction,
  // and operations before a stop keep their effects. Operations in a row
  // with the same text share one connection and one prepared statement,
  // reset and bound anew for each.
  std::optional<ConnectionLease> lease;
  std::optional<SqlText> text;
  size_t at = list.first();
  for (size_t i = 0; i < list.size(); ++i) {
    // One pass over the operation's entries finds its keys (the first of
    // each, as elsewhere) and where the next operation begins.
    const MapView op = ValueView(list.message(), at).AsMap();
    std::optional<ValueView> method_name, sql, arguments;
    at = op.ForEach([&](const ValueView& key, const ValueView& value) {
      if (!key.is(ValueKind::kString)) return;
      std::string_view name = key.AsString();
      std::optional<ValueView>* slot = name == "method" ? &method_name
                                       : name == "sql"  ? &sql
                                       : name == "arguments" ? &arguments
                                                             : nullptr;
      if (slot && !*slot) *slot = value;
    });
    if (!method_name) return errors.Arguments("empty method");
    if (!method_name->is(ValueKind::kString)) return errors.Arguments("invalid method");
    auto request = ReadStatementRequest(sql, arguments);
    if (!request.ok()) return errors.Arguments(request.error().message());
    BatchMethod method = ParseBatchMethod(method_name->AsString());
    if (method == BatchMethod::kUnknown) return errors.Arguments("Invalid batch param");

    Status done;
    if (db.closing()) {
      done = Error(kClosedText);
    } else if (!text || text->sql() != request->sql) {
      text.reset();
      lease.reset();
      auto acquired = call.Acquire();
      if (acquired.ok()) {
        lease.emplace(std::move(acquired).value());
        text.emplace(lease->connection(), request->sql);
      } else {
        done = acquired.error();
      }
    }
    const size_t entry_at = reply.size();
    if (done.ok()) {
      if (method == BatchMethod::kQuery && no_result) {
        done = text->Run(request->arguments);
      } else if (method == BatchMethod::kQuery) {
        out.MapHeader(1);
        out.String("result");
        done = text->Query(request->arguments, reply);
      } else {
        auto result = text->Exec(request->arguments, !no_result);
        if (result.ok() && !no_result) {
          out.MapHeader(1);
          out.String("result");
          WriteResult(out, method, *result);
        }
        if (!result.ok()) done = result.error();
      }
    }
    if (!done.ok()) {
      reply.resize(entry_at);
      Error failure = errors.Run(done.error());
      if (!continue_on_error) return failure;
      // The operation's error reply, sent inside the batch's.
      LogErrorReply(failure);
      if (!no_result) out.Value(ErrorMap(failure));
    }
  }
  text.reset();
  lease.reset();
  if (no_result) return EncodeSuccessEnvelope(Value());
  return reply;
}

}  // namespace rumo::database
