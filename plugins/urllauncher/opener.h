// Runs the system's URL opener ("open" on macOS, "xdg-open" elsewhere) with
// one argument, input from /dev/null and output discarded, and waits a
// bounded time for its exit status. Both openers end once they have handed
// the URL to its handler, so the status says whether that worked.
#pragma once

#include <chrono>
#include <string>

#include "plugins/urllauncher/launch.h"
#include "shell/base/status.h"

namespace rumo::urllauncher {

// How long a launch waits for the opener before answering without it.
inline constexpr std::chrono::seconds kOpenerTimeout{10};

// The opener's command name on this platform.
const char* OpenerCommand();

// Starts `command` with the single argument `argument` and waits for it to
// end, for at most `timeout`. Fails when it cannot be started, or with
// "<command> did not end within <n> s" when it is still running then; a
// thread of its own keeps waiting for it, so it never lingers as a zombie.
// Blocks only the calling thread.
Result<OpenerExit> RunOpener(const std::string& command, const std::string& argument,
                             std::chrono::seconds timeout = kOpenerTimeout);

// RunOpener with kOpenerTimeout, as the channels run it.
Runner SystemRunner();

}  // namespace rumo::urllauncher
