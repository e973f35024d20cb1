#include "plugins/urllauncher/url_launcher_apis.h"

#include <utility>

#include "plugins/urllauncher/opener.h"
#include "shell/codec_writer.h"
#include "shell/logger.h"
#include "shell/pigeon_api.h"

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

UrlLauncherApis::UrlLauncherApis(Starter start) : start_(start ? std::move(start) : Starter(StartDetached)) {}

Status UrlLauncherApis::InitPlugin(Messenger& messenger) {
  PigeonApi macos_api(messenger, "dev.flutter.pigeon.url_launcher_macos.UrlLauncherApi", {kErrorType, kBoolResultType});
  // A URL the opener must not be given counts as one that does not parse.
  macos_api.HandleEncoded("canLaunchUrl", [](const ValueList& args, Bytes& out) -> Status {
    const bool refused = !CheckUrl(Element(args, 0).AsString()).ok();
    AppendBoolResult(out, !refused, refused);
    return Status::Ok();
  });
  macos_api.HandleEncoded("launchUrl", [this](const ValueList& args, Bytes& out) -> Status {
    const std::string& url = Element(args, 0).AsString();
    if (Status checked = CheckUrl(url); !checked) {
      PrintLine("url_launcher: refused to open a URL: " + checked.error().message());
      AppendBoolResult(out, false, true);
      return Status::Ok();
    }
    // A failure to start the opener is the host's fault, not the URL's.
    if (Status started = LaunchUrl(start_, url); !started) return started;
    AppendBoolResult(out, true, false);
    return Status::Ok();
  });

  PigeonApi linux_api(messenger, "dev.flutter.pigeon.url_launcher_linux.UrlLauncherApi", {});
  linux_api.Handle("canLaunchUrl", [](const ValueList& args) -> Result<Value> {
    return Value(CheckUrl(Element(args, 0).AsString()).ok());
  });
  // The Linux API's launchUrl answers null when the URL was opened, or the
  // reason it was not.
  linux_api.Handle("launchUrl", [this](const ValueList& args) -> Result<Value> {
    if (Status started = LaunchUrl(start_, Element(args, 0).AsString()); !started) {
      return Value(started.error().message());
    }
    return Value();
  });
  return Status::Ok();
}

}  // namespace rumo::urllauncher
