// The plugins the host starts: one list, in the order the shell starts them.
#pragma once

#include <memory>
#include <vector>

#include "shell/channels/plugin.h"

namespace rumo {

std::vector<std::shared_ptr<Plugin>> HostPlugins();

}  // namespace rumo
