// Failures that SQLite reports, told apart from the host's own checks.
//
// The text is SQLite's message followed by " (code N)", N the extended
// result code: the Flutter side reads the code back from that suffix. The
// failure carries the code "sqlite_error", so that a method whose own checks
// reply plainly can still give SQLite's failures the SQL error reply.
#pragma once

#include <string>

#include "shell/status.h"

struct sqlite3;

namespace rumo::database {

// The connection's most recent failure.
Error SqliteFailure(sqlite3* db);
// A failure known only by its result code (no connection to ask).
Error SqliteFailure(int result_code);

// SQLite's message with the result-code suffix.
std::string SqliteFailureText(const char* message, int extended_code);

// True for failures made by SqliteFailure.
bool IsSqliteFailure(const Error& error);

}  // namespace rumo::database
