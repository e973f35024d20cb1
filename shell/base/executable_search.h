// Finds a command on the executable search path, as a shell would.
#pragma once

#include <string>
#include <string_view>

#include "shell/base/status.h"

namespace rumo {

// The path of the first executable regular file named `name` in the
// directories of PATH. Only absolute entries count: an empty entry (a
// leading or trailing ":", or "::") and a relative one are skipped rather
// than taken as the working directory. A name that contains "/" is checked
// as it is. Fails with
// `exec: "<name>": executable file not found in $PATH`.
Result<std::string> FindExecutable(std::string_view name);

}  // namespace rumo
