// The option list built before the entry point runs: the initial window size
// and the first four plugins, in the order the shell starts them.
#pragma once

#include <vector>

#include "shell/host/options.h"

namespace rumo {

extern std::vector<Option> options;

}  // namespace rumo
