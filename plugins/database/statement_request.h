// What a call (or a batch operation) asks to run: its SQL text and the
// values for the statements' parameters. Both refer into the call's argument.
#pragma once

#include <span>
#include <string_view>

#include "shell/status.h"
#include "shell/value.h"

namespace rumo::database {

struct StatementRequest {
  std::string_view sql;
  std::span<const Value> arguments;
};

// Reads "sql" (required, not empty; another kind throws WrongKind) and
// "arguments" (none unless it is a list). Fails with "SQL is not set" or
// "SQL is empty".
Result<StatementRequest> ReadStatementRequest(const ValueMap& args);

}  // namespace rumo::database
