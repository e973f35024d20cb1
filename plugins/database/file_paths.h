// Path helpers for the databases directory and the files it holds.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "shell/path_join.h"
#include "shell/status.h"

namespace rumo::database {

// The user's home directory: HOME when set, else the user database's entry.
Result<std::string> UserHomeDir();

// Creates the directory that holds `path`, with any missing ancestors
// (mode 0777 before the umask). Fails with "mkdir <dir>: <reason>".
Status CreateParentDirectories(const std::string& path);

// Removes the file at `path` (or an empty directory).
// Fails with "remove <path>: <reason>".
Status RemoveFile(const std::string& path);

// Whether anything exists at `path`.
bool PathExists(const std::string& path);

}  // namespace rumo::database
