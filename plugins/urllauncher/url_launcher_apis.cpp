#include "plugins/urllauncher/url_launcher_apis.h"

#include <utility>

#include "plugins/urllauncher/opener.h"
#include "plugins/urllauncher/url_handler.h"
#include "shell/base/logger.h"
#include "shell/channels/codec_writer.h"
#include "shell/channels/pigeon_api.h"

namespace rumo::urllauncher {

namespace {

// The macOS API's types: the enum UrlLauncherError (its one value,
// invalidUrl, is index 0) and the class UrlLauncherBoolResult [value, error].
constexpr uint8_t kErrorType = 129;
constexpr uint8_t kBoolResultType = 130;
constexpr int64_t kInvalidUrl = 0;

void AppendBoolResult(Bytes& out, bool value, bool invalid_url) {
  AppendExtensionType(out, kBoolResultType);
  CodecWriter writer(out);
  writer.ListHeader(2);
  writer.Bool(value);
  if (invalid_url) {
    AppendExtensionType(out, kErrorType);
    writer.Int64(kInvalidUrl);
  } else {
    writer.Null();
  }
}

}  // namespace

UrlLauncherApis::UrlLauncherApis(Runner run, HandlerLookup lookup)
    : run_(run ? std::move(run) : SystemRunner()),
      lookup_(lookup ? std::move(lookup) : HandlerLookup(HasSystemHandler)) {}

Status UrlLauncherApis::InitPlugin(Messenger& messenger) {
  PigeonApi macos_api(messenger, "dev.flutter.pigeon.url_launcher_macos.UrlLauncherApi", {kErrorType, kBoolResultType});
  // A URL the opener must not be given counts as one that does not parse.
  macos_api.HandleEncoded("canLaunchUrl", [this](const ValueList& args, Bytes& out) -> Status {
    const std::string& url = Element(args, 0).AsString();
    if (!CheckUrl(url).ok()) {
      AppendBoolResult(out, false, true);
      return Status::Ok();
    }
    AppendBoolResult(out, CanLaunch(lookup_, url), false);
    return Status::Ok();
  });
  // value false when the opener reported a failure, as when the workspace
  // could not open the URL.
  macos_api.HandleEncoded("launchUrl", [this](const ValueList& args, Bytes& out) -> Status {
    const std::string& url = Element(args, 0).AsString();
    if (Status checked = CheckUrl(url); !checked) {
      PrintLine("url_launcher: refused to open a URL: " + checked.error().message());
      AppendBoolResult(out, false, true);
      return Status::Ok();
    }
    // An opener that cannot be started or does not end is the host's
    // fault, not the URL's: an error, not a result.
    auto outcome = LaunchUrl(run_, url);
    if (!outcome) return outcome.error();
    if (!outcome->opened) PrintLine("url_launcher: failed to open a URL: " + outcome->failure);
    AppendBoolResult(out, outcome->opened, false);
    return Status::Ok();
  });

  PigeonApi linux_api(messenger, "dev.flutter.pigeon.url_launcher_linux.UrlLauncherApi", {});
  linux_api.Handle("canLaunchUrl", [this](const ValueList& args) -> Result<Value> {
    return Value(CanLaunch(lookup_, Element(args, 0).AsString()));
  });
  // The Linux API's launchUrl answers null when the URL was opened, or the
  // reason it was not.
  linux_api.Handle("launchUrl", [this](const ValueList& args) -> Result<Value> {
    auto outcome = LaunchUrl(run_, Element(args, 0).AsString());
    if (!outcome) return Value(outcome.error().message());
    if (!outcome->opened) return Value(outcome->failure);
    return Value();
  });
  return Status::Ok();
}

}  // namespace rumo::urllauncher
