// Opening a URL with the system's opener, and the URLs refused before the
// opener starts; every channel that opens URLs goes through here.
#pragma once

#include <functional>
#include <string>

#include "shell/base/status.h"

namespace rumo::urllauncher {

// How the opener ended.
struct OpenerExit {
  int status = 0;  // the exit status when it exited
  int signal = 0;  // the signal that ended it, or 0

  bool succeeded() const { return status == 0 && signal == 0; }
};

// Runs `command` with the one argument and returns how it ended, or why
// that is not known (it could not be started, or did not end in time).
using Runner = std::function<Result<OpenerExit>(const std::string& command, const std::string& argument)>;

// Whether the system has a handler for `url` (which has a scheme).
using HandlerLookup = std::function<bool(const std::string& url)>;

// Fails with "url is empty", or "url must not begin with \"-\"" (the opener
// would read it as one of its options), before anything starts.
Status CheckUrl(const std::string& url);

// Whether `url` begins with a scheme as URIs spell it: a letter, then
// letters, digits, "+", "-" or ".", then ":".
bool HasScheme(const std::string& url);

// Whether a launch of `url` could succeed: a URL the opener may be given,
// with a scheme, for which `lookup` finds a handler.
bool CanLaunch(const HandlerLookup& lookup, const std::string& url);

// What a launch came to when the opener ran to its end: `opened`, or the
// opener's report of failure.
struct LaunchOutcome {
  bool opened = false;
  std::string failure;  // e.g. "xdg-open exited with status 4 (the action failed)"
};

// Checks `url`, then runs the opener with it. Fails when the URL is refused,
// the opener cannot be started or it does not end in time.
Result<LaunchOutcome> LaunchUrl(const Runner& run, const std::string& url);

// The failure text for an opener that ended as `exit` did.
std::string OpenerFailure(const std::string& command, const OpenerExit& exit);

}  // namespace rumo::urllauncher
