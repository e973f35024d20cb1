// New files with random names that take content until it is whole, and are
// then renamed over the file they stand in for: a reader of that file sees
// the old content or the new, never a part.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "shell/base/status.h"
#include "shell/base/unique_fd.h"

namespace rumo::ziparchive {

struct TemporaryFile {
  UniqueFd fd;       // open for writing
  std::string name;  // within the directory it was made in
};

// Creates "<prefix><16 hex digits>" in the directory open as `dir_fd`, with
// `mode` (less the file-creation mask); never through a symbolic link, never
// over an existing file. A failure reads "open <target>: <reason>".
Result<TemporaryFile> CreateTemporary(int dir_fd, std::string_view prefix, mode_t mode, const std::string& target);

// Whether `name` is one that CreateTemporary makes with `prefix`: the prefix
// and exactly 16 lowercase hex digits.
bool IsTemporaryName(std::string_view name, std::string_view prefix);

}  // namespace rumo::ziparchive
