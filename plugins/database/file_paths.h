// Path helpers for the databases directory and the files it holds.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "shell/base/path_join.h"
#include "shell/base/status.h"

namespace rumo::database {

// The user's home directory: HOME when set, else the user database's entry.
Result<std::string> UserHomeDir();

// Creates the directory that holds `path`, with any missing ancestors
// (mode 0777 before the umask). Fails with "mkdir <dir>: <reason>".
Status CreateParentDirectories(const std::string& path);

// Removes the database file at `path` (or an empty directory), then its
// "-journal", "-wal" and "-shm" companions where they exist. Fails with
// "remove <path>: <reason>", a missing database file included (its
// companions still go: a stale journal must not meet a new database of
// that name). When the database file stays, so do its companions.
Status RemoveDatabaseFiles(const std::string& path);

// Whether two paths name one existing file (byte-equal paths always do).
bool SameFile(const std::string& a, const std::string& b);

// Whether anything exists at `path`.
bool PathExists(const std::string& path);

}  // namespace rumo::database
