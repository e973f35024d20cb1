// The shell's run operation: opens the window, starts the engine, starts the
// plugins and serves them until the window is closed. Must be called on the
// process's main thread. Returns an error when start-up fails.
#pragma once

#include <vector>

#include "shell/base/status.h"
#include "shell/host/options.h"

namespace rumo {

Status Run(const std::vector<Option>& options);

}  // namespace rumo
