// Runs a command to its end and collects what it wrote.
#pragma once

#include <string>
#include <vector>

#include "shell/base/status.h"

namespace rumo::pickers {

struct ProcessOutput {
  int exit_code = 0;  // the exit status; -1 when a signal ended the process
  std::string standard_output;
  std::string standard_error;
};

// Starts `path` with `arguments` (argv[0] first), standard input from
// /dev/null and both output streams captured, and waits for it to end.
// Blocks only the calling thread. Fails when the command cannot be started
// or its output cannot be read; a non-zero exit is no failure.
Result<ProcessOutput> RunProcess(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace rumo::pickers
