/*
 * Turns a failure known from a connection or from a bare result code into an Error that ends in
 * the code and is marked as SQLite's own.
 */
#include "plugins/database/sqlite_failure.h"

#include <sqlite3.h>

#include "plugins/database/error_replies.h"

namespace rumo::database {

namespace {

// SQLite's message with the result-code suffix.
std::string SqliteFailureText(const char* message, int extended_code) {
  std::string text = message ? message : "";
  text += " (code ";
  text += std::to_string(extended_code);
  text += ')';
  return text;
}

}  // namespace

Error SqliteFailure(const char* message, int extended_code) {
  return Error(SqliteFailureText(message, extended_code), kSqliteErrorCode);
}

// Both reads report on the connection's latest call, so build the failure before calling anything
// else on `db`.
Error SqliteFailure(sqlite3* db) { return SqliteFailure(sqlite3_errmsg(db), sqlite3_extended_errcode(db)); }

Error SqliteFailure(int result_code) { return SqliteFailure(sqlite3_errstr(result_code), result_code); }

bool IsSqliteFailure(const Error& error) { return error.code() == kSqliteErrorCode; }

}  // namespace rumo::database
