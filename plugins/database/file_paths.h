// Path helpers for the databases directory and the files it holds.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "shell/status.h"

namespace rumo::database {

// Collapses repeated separators, resolves "." and "..", drops a trailing "/".
std::string CleanPath(std::string_view path);

// Joins the parts with "/" and cleans the result.
std::string JoinPath(std::initializer_list<std::string_view> parts);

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
