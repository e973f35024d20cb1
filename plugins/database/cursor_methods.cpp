// Cursors: a "query" with "cursorPageSize" replies its first page, and
// "queryCursorNext" the pages after it. A cursor's statement stays open on
// its connection until its last row has been sent, it is cancelled, a page
// fails or the database closes; meanwhile the pool keeps that connection
// for every statement on the database (see connection_pool.h).
//
// Replies: {"columns", "rows"} plus "cursorId" while rows remain. A cancel
// replies null, also for a cursor that has already ended. Fetching from a
// cursor that is not open (never was, ended, or its database closed) is an
// SQL error reply "cursor <n> not found"; a "cursorId" that is missing or not
// a 32-bit integer is an SQL error reply "invalid cursor id".
#include "plugins/database/call_scope.h"
#include "plugins/database/error_replies.h"
#include "plugins/database/row_cursor.h"
#include "plugins/database/sql_runner.h"
#include "plugins/database/sqflite_plugin.h"
#include "plugins/database/statement_request.h"
#include "shell/base/logger.h"

namespace rumo::database {

Result<Bytes> SqflitePlugin::OpenCursor(CallScope& call, const StatementRequest& request, size_t page_size) {
  const ErrorReplies errors(FailingMethod::kQuery);
  auto lease = call.Acquire();
  if (!lease.ok()) return errors.Run(lease.error());
  Connection& conn = lease->connection();
  auto stmt = PrepareLastStatement(conn, request.sql, request.arguments);
  if (!stmt.ok()) return errors.Run(stmt.error());
  auto cursor = std::make_unique<RowCursor>(conn.db(), std::move(stmt).value(), page_size);
  Bytes reply{0};
  RowsEncoder rows = cursor->StartPage(reply);
  if (Status page = cursor->NextPage(rows); !page.ok()) return errors.Run(page.error());
  std::optional<int32_t> cursor_id;
  if (cursor->more()) {
    cursor_id = call.db().AddCursor(conn.serial());
    conn.cursors().emplace(*cursor_id, std::move(cursor));
    if (verbose()) RUMO_LOGF("[SQFLITE] cursor %d opened\n", *cursor_id);
  }
  rows.Finish(cursor_id);
  return reply;
}

Result<Bytes> SqflitePlugin::QueryCursorNext(const EncodedCall& invocation) {
  const ErrorReplies errors(FailingMethod::kQueryCursorNext);
  const std::optional<MapView>& map = invocation.map;
  auto open = databases_.Lookup(map ? &*map : nullptr);
  if (!open.ok()) return errors.UnknownDatabase(open.error());
  auto id_value = map->Find("cursorId");
  if (!id_value || !id_value->is(ValueKind::kInt32)) return errors.Arguments("invalid cursor id");
  int32_t cursor_id = id_value->AsInt32();
  bool cancel = OptionalBool(*map, "cancel", NullMeans::kAbsent).value_or(false);
  TransactionRequest transaction = ReadTransactionRequest(*map, false);

  Database& db = *open->db;
  auto ticket = db.BeginCall();
  if (!ticket.ok()) return errors.Run(ticket.error());
  auto pass = db.transactions().Enter(transaction);
  if (!pass.ok()) return errors.Run(pass.error());
  CallScope call(db, std::move(ticket).value(), std::move(pass).value(), false, verbose());

  auto not_found = [&]() -> Result<Bytes> {
    if (cancel) return EncodeSuccessEnvelope(Value());
    return errors.Arguments(log::Format("cursor %d not found", cursor_id));
  };
  std::optional<uint64_t> connection = db.FindCursor(cursor_id);
  if (!connection) return not_found();
  auto lease = db.pool().Acquire(*connection);
  if (!lease.ok()) {
    db.RemoveCursor(cursor_id);
    return errors.Run(lease.error());
  }
  auto& cursors = lease->connection().cursors();
  auto it = cursors.find(cursor_id);
  if (it == cursors.end()) return not_found();  // a concurrent call ended it

  // The cursor ends here unless another page follows.
  auto end_cursor = [&](const char* how) {
    cursors.erase(it);
    db.RemoveCursor(cursor_id);
    if (verbose()) RUMO_LOGF("[SQFLITE] cursor %d %s\n", cursor_id, how);
  };
  if (cancel) {
    end_cursor("cancelled");
    return EncodeSuccessEnvelope(Value());
  }
  Bytes reply{0};
  RowsEncoder rows = it->second->StartPage(reply);
  if (Status page = it->second->NextPage(rows); !page.ok()) {
    end_cursor("failed");
    return errors.Run(page.error());
  }
  if (it->second->more()) {
    rows.Finish(cursor_id);
  } else {
    rows.Finish();
    end_cursor("done");
  }
  return reply;
}

}  // namespace rumo::database
