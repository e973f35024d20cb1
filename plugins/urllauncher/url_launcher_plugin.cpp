#include "plugins/urllauncher/url_launcher_plugin.h"

#include <utility>

#include "plugins/urllauncher/launch.h"
#include "plugins/urllauncher/opener.h"
#include "shell/logger.h"

namespace rumo::urllauncher {

UrlLauncherPlugin::UrlLauncherPlugin(Starter start) : start_(start ? std::move(start) : Starter(StartDetached)) {}

Status UrlLauncherPlugin::InitPlugin(Messenger& messenger) {
  channel_ = messenger.OpenChannel("plugins.flutter.io/url_launcher");
  channel_->Handle("launch", [this](const Value& arguments) { return Launch(arguments); });
  channel_->Handle("canLaunch", &UrlLauncherPlugin::CanLaunch);
  channel_->Handle("closeWebView", [](const Value&) -> MethodResult { return Value(); });
  return Status::Ok();
}

MethodResult UrlLauncherPlugin::Launch(const Value& arguments) const {
  const ValueMap& args = arguments.AsMap();
  const std::string& url = RequiredArg(args, "url").AsString();
  if (url.empty()) return Error("url is empty");
  if (RequiredArg(args, "useWebView").AsBool()) {
    PrintLine("url_launcher: web views are not supported on the desktop; opening the URL in the default handler");
  }
  if (Status started = LaunchUrl(start_, url); !started.ok()) return started.error();
  // The client reads the reply as "launched"; the opener's own outcome is
  // not waited for.
  return Value(true);
}

MethodResult UrlLauncherPlugin::CanLaunch(const Value& arguments) {
  return Value(!RequiredArg(arguments.AsMap(), "url").AsString().empty());
}

}  // namespace rumo::urllauncher
