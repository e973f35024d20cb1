// What a call (or a batch operation) asks to run: its SQL text and the
// values for the statements' parameters (both read in place from the call's
// message), and how the call stands to transactions by id and cursors.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "plugins/database/transaction_gate.h"
#include "shell/base/status.h"
#include "shell/channels/value_view.h"

namespace rumo::database {

struct StatementRequest {
  std::string_view sql;
  ListView arguments;
};

// Reads "sql" (required, not empty; another kind throws WrongKind) and
// "arguments" (none unless it is a list). Fails with "SQL is not set" or
// "SQL is empty".
Result<StatementRequest> ReadStatementRequest(const MapView& args);
// The same from the values of "sql" and "arguments", found already.
Result<StatementRequest> ReadStatementRequest(const std::optional<ValueView>& sql,
                                              const std::optional<ValueView>& arguments);

// Reads "transactionId" (absent or null: none; an integer: that id, -1
// forcing; another kind throws WrongKind) and, for "execute" calls that
// carry it, "inTransaction" (a boolean; null counts as absent). Calls
// without "transactionId" read nothing else, so older clients are never
// refused over keys they did not mean for this.
TransactionRequest ReadTransactionRequest(const MapView& args, bool execute);

// "cursorPageSize": the rows per page of a cursor, or 0 for a plain query
// (absent, null, or not above 0). Another kind than an integer throws
// WrongKind.
size_t ReadCursorPageSize(const MapView& args);

}  // namespace rumo::database
