/*
 * Decides whether a URL may be handed to the system's opener, runs it and words its failures.
 * LaunchUrl and CanLaunch share CheckUrl, but only CanLaunch also demands a scheme and a handler.
 * Running the command and finding handlers are passed in as functions, so the logic here starts no
 * process itself.
 */
#include "plugins/urllauncher/launch.h"

#include <cctype>

#include "plugins/urllauncher/opener.h"

namespace rumo::urllauncher {

namespace {

// What xdg-open's exit statuses stand for, as its manual gives them.
const char* XdgOpenMeaning(int status) {
  switch (status) {
    case 1: return "error in command line syntax";
    case 2: return "a file passed on the command line did not exist";
    case 3: return "a required tool could not be found";
    case 4: return "the action failed";
    default: return nullptr;
  }
}

}  // namespace

Status CheckUrl(const std::string& url) {
  if (url.empty()) return Error("url is empty");
  if (url[0] == '-') return Error("url must not begin with \"-\"");
  return Status::Ok();
}

bool HasScheme(const std::string& url) {
  // The cast matters because isalpha is undefined for negative char values.
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  for (size_t i = 1; i < url.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    if (c == ':') return true;
    // "mailto:x" is accepted at its colon, while "a/b:c" stops at the slash. Text without a colon,
    // such as "http", runs off the end and is refused.
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

bool CanLaunch(const HandlerLookup& lookup, const std::string& url) {
  return CheckUrl(url).ok() && HasScheme(url) && lookup(url);
}

Result<LaunchOutcome> LaunchUrl(const Runner& run, const std::string& url) {
  if (Status checked = CheckUrl(url); !checked) return checked.error();
  const std::string command = OpenerCommand();
  auto exit = run(command, url);
  // An error means the end of the opener is unknown; an opener that ran and failed is a successful
  // Result with opened set to false.
  if (!exit) return exit.error();
  if (exit->succeeded()) return LaunchOutcome{true, {}};
  return LaunchOutcome{false, OpenerFailure(command, *exit)};
}

std::string OpenerFailure(const std::string& command, const OpenerExit& exit) {
  // Tested first because a signalled opener may still carry the default status 0, which would read
  // as success.
  if (exit.signal != 0) return command + " was ended by signal " + std::to_string(exit.signal);
  std::string text = command + " exited with status " + std::to_string(exit.status);
  if (command == "xdg-open") {
    if (const char* meaning = XdgOpenMeaning(exit.status)) text += std::string(" (") + meaning + ")";
  }
  return text;
}

}  // namespace rumo::urllauncher
