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
  auto id = args.Find("transactionId");
  if (!id) return request;
  auto in_transaction = execute ? args.Find("inTransaction") : std::nullopt;
  bool begins = false;
  if (in_transaction && !in_transaction->is_null()) {
    begins = in_transaction->AsBool();
    request.ends_transaction = !begins;
  }
  if (id->is_null()) {
    if (begins) request.kind = Kind::kBegin;
    return request;
  }
  request.id = id->AsInteger();
  request.kind = request.id == TransactionGate::kForceId ? Kind::kForce : Kind::kId;
  return request;
}

size_t ReadCursorPageSize(const MapView& args) {
  auto size = args.Find("cursorPageSize");
  if (!size || size->is_null()) return 0;
  int64_t n = size->AsInteger();
  return n > 0 ? static_cast<size_t>(n) : 0;
}

}  // namespace rumo::database
