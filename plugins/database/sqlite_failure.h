// Failures that SQLite reports, told apart from the host's own checks.
//
// The text is SQLite's message followed by " (code N)", N the extended
// result code: the Flutter side reads the code back from that suffix. The
// failure carries the code "sqlite_error", which tells it apart from the
// host's own failures; which code its reply gets, the table in
// error_replies.cpp decides.
#pragma once

#include <string>

#include "shell/base/status.h"

struct sqlite3;

namespace rumo::database {

// The connection's most recent failure.
Error SqliteFailure(sqlite3* db);
// A failure known only by its result code (no connection to ask).
Error SqliteFailure(int result_code);
// A failure with SQLite's message and extended result code given.
Error SqliteFailure(const char* message, int extended_code);

// True for failures made by SqliteFailure.
bool IsSqliteFailure(const Error& error);

}  // namespace rumo::database
