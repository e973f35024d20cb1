// The channel's error replies. The Flutter side sees the code, so which
// failure gets which code is part of the protocol; one table in
// error_replies.cpp decides it for every method:
//  - "sqlite_error", the SQL error reply, which the Flutter side turns into
//    a database exception; as it is sent, the "error map" line is written
//    on standard output;
//  - "error", the shell's default code: a plain error reply.
//
// An error reply is a value like any other failure, built where the failure
// is met; nothing is written until it is sent (LogErrorReply).
#pragma once

#include <string>

#include "shell/base/status.h"
#include "shell/channels/value.h"

namespace rumo::database {

inline constexpr const char* kSqliteErrorCode = "sqlite_error";

// The methods whose failures reply errors: a row of the table each.
enum class FailingMethod {
  kOpenDatabase,
  kCloseDatabase,
  kDeleteDatabase,
  kOptions,
  kDebug,
  kDebugMode,
  kExecute,
  kInsert,
  kUpdate,
  kQuery,
  kBatch,
  kQueryCursorNext,
};

// Builds one method's error replies, each with the code the table gives the
// kind of failure.
class ErrorReplies {
 public:
  explicit constexpr ErrorReplies(FailingMethod method) : method_(method) {}

  // What the method finds wrong with the call's arguments: a missing or
  // malformed key, a cursor id that names no open cursor.
  Error Arguments(std::string text) const;
  // The call names no open database (the failure DatabaseTable::Lookup
  // gives).
  Error UnknownDatabase(const Error& lookup) const;
  // A failure while the call runs: SQLite's own (a SqliteFailure) or the
  // host's (an argument SQLite cannot take, the database closing, a file).
  Error Run(const Error& failure) const;

 private:
  const FailingMethod method_;
};

// {"error": {"code": code, "message": text, "data": "data"}}: what a failed
// operation becomes inside a batch reply.
Value ErrorMap(const Error& error);

// Writes, for an SQL error reply, "error map map[error:map[code:sqlite_error
// data:data message:...]]" on standard output; nothing for a plain one.
// Called where an error reply is sent, once for each.
void LogErrorReply(const Error& error);

}  // namespace rumo::database
