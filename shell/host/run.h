// The shell's run operation: opens the window, starts the engine, starts the
// plugins and serves them until the window is closed. Must be called on the
// process's main thread. Every failure comes back as an error whose text is
// the line to print; the process is left to the caller to end, and the
// window system is taken down on every path.
#pragma once

#include <vector>

#include "shell/base/status.h"
#include "shell/host/options.h"

namespace rumo {

Status Run(const std::vector<Option>& options);

}  // namespace rumo
