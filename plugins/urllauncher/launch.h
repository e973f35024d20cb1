// Opening a URL with the system's opener, and the URLs refused before the
// opener starts; every channel that opens URLs goes through here.
#pragma once

#include <functional>
#include <string>

#include "shell/status.h"

namespace rumo::urllauncher {

// Starts `command` with the one argument and returns once it is started.
using Starter = std::function<Status(const std::string& command, const std::string& argument)>;

// Fails with "url is empty", or "url must not begin with \"-\"" (the opener
// would read it as one of its options), before anything starts.
Status CheckUrl(const std::string& url);

// Checks `url`, then starts the opener with it; does not wait for the
// opener's own outcome.
Status LaunchUrl(const Starter& start, const std::string& url);

}  // namespace rumo::urllauncher
