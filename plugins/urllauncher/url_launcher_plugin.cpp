/*
 * Answers the three methods of one channel: a launch goes through the opener runner, a query
 * through the handler lookup, and closing a web view does nothing. Both functions can be replaced
 * through the constructor, and an empty one falls back to the system's.
 */
#include "plugins/urllauncher/url_launcher_plugin.h"

#include <utility>

#include "plugins/urllauncher/opener.h"
#include "plugins/urllauncher/url_handler.h"
#include "shell/base/logger.h"

namespace rumo::urllauncher {

UrlLauncherPlugin::UrlLauncherPlugin(Runner run, HandlerLookup lookup)
    : run_(run ? std::move(run) : SystemRunner()),
      lookup_(lookup ? std::move(lookup) : HandlerLookup(HasSystemHandler)) {}

Status UrlLauncherPlugin::InitPlugin(Messenger& messenger) {
  channel_ = messenger.OpenChannel("plugins.flutter.io/url_launcher");
  // The handlers capture this, so the plugin must outlive their use by the channel.
  channel_->Handle("launch", [this](const Value& arguments) { return Launch(arguments); });
  channel_->Handle("canLaunch", [this](const Value& arguments) { return CanLaunchMethod(arguments); });
  channel_->Handle("closeWebView", [](const Value&) -> MethodResult { return Value(); });
  return Status::Ok();
}

// True once the opener has handed the URL over, false when it reported a
// failure; an error when it could not be started or did not end in time.
MethodResult UrlLauncherPlugin::Launch(const Value& arguments) const {
  const ValueMap& args = arguments.AsMap();
  const std::string& url = RequiredArg(args, "url").AsString();
  if (url.empty()) return Error("url is empty");
  // The flag must be present, yet true only adds a log line: the launch goes on the same way.
  if (RequiredArg(args, "useWebView").AsBool()) {
    PrintLine("url_launcher: web views are not supported on the desktop; opening the URL in the default handler");
  }
  auto outcome = LaunchUrl(run_, url);
  if (!outcome) return outcome.error();
  if (!outcome->opened) PrintLine("url_launcher: failed to open a URL: " + outcome->failure);
  return Value(outcome->opened);
}

MethodResult UrlLauncherPlugin::CanLaunchMethod(const Value& arguments) const {
  // An empty URL or one without a scheme answers false, not an error, and the lookup is not asked.
  return Value(CanLaunch(lookup_, RequiredArg(arguments.AsMap(), "url").AsString()));
}

}  // namespace rumo::urllauncher
