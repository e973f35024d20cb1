// The channel's two kinds of error reply. The Flutter side sees the code, so
// which failure gets which kind is part of the protocol:
//  - an SQL error reply has the code "sqlite_error" and first writes the
//    "error map" line on standard output;
//  - a plain error reply has the shell's default code "error".
#pragma once

#include <string>

#include "shell/status.h"
#include "shell/value.h"

namespace rumo::database {

inline constexpr const char* kSqliteErrorCode = "sqlite_error";

// {"error": {"code": "sqlite_error", "message": text, "data": "data"}}: what a
// failed SQL operation becomes inside a batch reply.
Value ErrorMap(const std::string& text);

// Writes "error map map[error:map[code:sqlite_error data:data message:...]]"
// on standard output.
void WriteErrorMapLine(const Value& error_map);

// Builds the error map, writes its line and returns the failure to reply.
Error SqlError(const std::string& text);

inline Error PlainError(const std::string& text) { return Error(text); }

// The text of a value in its default form, with map keys in sorted order.
std::string SortedDebugString(const Value& value);

}  // namespace rumo::database
