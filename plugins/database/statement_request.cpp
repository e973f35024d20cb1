#include "plugins/database/statement_request.h"

namespace rumo::database {

Result<StatementRequest> ReadStatementRequest(const ValueMap& args) {
  const Value* sql = args.Find("sql");
  if (!sql) return Error("SQL is not set");
  StatementRequest request;
  request.sql = sql->AsString();
  if (request.sql.empty()) return Error("SQL is empty");
  if (const Value* list = args.Find("arguments"); list && list->is(ValueKind::kList)) {
    request.arguments = list->AsList();
  }
  return request;
}

}  // namespace rumo::database
