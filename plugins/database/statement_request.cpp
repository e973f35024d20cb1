/*
 * Reads what a call asks for into small structs whose SQL and arguments point into the call's
 * message, so the message must outlive them.
 */
#include "plugins/database/statement_request.h"

namespace rumo::database {

Result<StatementRequest> ReadStatementRequest(const MapView& args) {
  return ReadStatementRequest(args.Find("sql"), args.Find("arguments"));
}

Result<StatementRequest> ReadStatementRequest(const std::optional<ValueView>& sql,
                                              const std::optional<ValueView>& arguments) {
  if (!sql) return Error("SQL is not set");
  StatementRequest request;
  request.sql = sql->AsString();
  if (request.sql.empty()) return Error("SQL is empty");
  if (arguments && arguments->is(ValueKind::kList)) request.arguments = arguments->AsList();
  return request;
}

TransactionRequest ReadTransactionRequest(const MapView& args, bool execute) {
  using Kind = TransactionRequest::Kind;
  TransactionRequest request;
  // Absent, the key reads nothing else; null, it names no transaction but
  // "inTransaction" is still read.
  if (!args.Contains("transactionId")) return request;
  std::optional<bool> in_transaction =
      execute ? OptionalBool(args, "inTransaction", NullMeans::kAbsent) : std::nullopt;
  const bool begins = in_transaction.value_or(false);
  // A given false ends the transaction and true does not; with no value the request's default
  // stands.
  if (in_transaction) request.ends_transaction = !begins;
  std::optional<int64_t> id = OptionalInteger(args, "transactionId", NullMeans::kAbsent);
  if (!id) {
    // A null id with "inTransaction" true begins a transaction. With an id of 5 the same flag is
    // passed over here and the kind is kId.
    if (begins) request.kind = Kind::kBegin;
    return request;
  }
  request.id = *id;
  request.kind = request.id == TransactionGate::kForceId ? Kind::kForce : Kind::kId;
  return request;
}

size_t ReadCursorPageSize(const MapView& args) {
  int64_t n = OptionalInteger(args, "cursorPageSize", NullMeans::kAbsent).value_or(0);
  // Negative sizes are caught before the cast, which would turn -1 into the largest size_t.
  return n > 0 ? static_cast<size_t>(n) : 0;
}

}  // namespace rumo::database
