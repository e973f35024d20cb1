#include "plugins/database/sqlite_failure.h"

#include <sqlite3.h>

#include "plugins/database/error_replies.h"

namespace rumo::database {

std::string SqliteFailureText(const char* message, int extended_code) {
  std::string text = message ? message : "";
  text += " (code ";
  text += std::to_string(extended_code);
  text += ')';
  return text;
}

Error SqliteFailure(sqlite3* db) {
  return Error(SqliteFailureText(sqlite3_errmsg(db), sqlite3_extended_errcode(db)), kSqliteErrorCode);
}

Error SqliteFailure(int result_code) {
  return Error(SqliteFailureText(sqlite3_errstr(result_code), result_code), kSqliteErrorCode);
}

bool IsSqliteFailure(const Error& error) { return error.code() == kSqliteErrorCode; }

}  // namespace rumo::database
