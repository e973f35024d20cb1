// Starts the system's URL opener ("open" on macOS, "xdg-open" elsewhere) with
// one argument, input from /dev/null and output discarded, without waiting
// for it; a thread reaps it when it ends.
#pragma once

#include <string>

#include "shell/status.h"

namespace rumo::urllauncher {

// The opener's command name on this platform.
const char* OpenerCommand();

// Finds `name` on the executable search path the way a shell would; fails
// with `exec: "<name>": executable file not found in $PATH`.
Result<std::string> LookPath(const std::string& name);

// Starts `command` with the single argument `argument`; returns once started.
Status StartDetached(const std::string& command, const std::string& argument);

}  // namespace rumo::urllauncher
