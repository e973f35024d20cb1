// Where the running executable lies, for finding the files beside it.
#pragma once

#include <string>

#include "shell/base/status.h"

namespace rumo {

// The path by which the operating system started the process, made absolute
// against the working directory at process start.
Result<std::string> ExecutablePath();

// The path by which the process was started (its first argument), symbolic
// links kept: a path with "/" made absolute against the working directory at
// process start; a bare name is looked up on PATH, as the shell that started
// the process did (it fails when no executable of that name is there).
Result<std::string> InvocationPath();

// Turns `started_as` into an absolute path: empty fails with "cannot find
// executable path"; a relative path gets `start_dir` and "/" in front, after
// a leading "./" is dropped (only when the path is longer than two characters).
Result<std::string> AbsoluteExecutablePath(const std::string& started_as, const Result<std::string>& start_dir);

// Resolves every symbolic link in `path`.
Result<std::string> ResolveSymlinks(const std::string& path);

// The directory part of a path ("." when it has none).
std::string DirectoryOf(const std::string& path);

}  // namespace rumo
