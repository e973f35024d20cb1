#include "plugins/paths/path_provider_plugin.h"

#include "shell/path_join.h"

namespace rumo::paths {

namespace {

constexpr char kNotSupported[] = "This channel is not supported";

// The system-wide library folder; the trailing "/" is part of the reply.
constexpr char kLibraryDirectory[] = "/Library/";

MethodHandler Reply(std::string path) {
  return [path = std::move(path)](const Value&) -> MethodResult { return Value(path); };
}

MethodResult NotSupported(const Value&) { return Error(kNotSupported); }

}  // namespace

std::string PathProviderPlugin::PerApplication(const std::string& base) const {
  return JoinPath({base, vendor_name_, application_name_});
}

Status PathProviderPlugin::InitPlugin(Messenger& messenger) {
  if (vendor_name_.empty()) return Error("PathProviderPlugin.VendorName must be set");
  if (application_name_.empty()) return Error("PathProviderPlugin.ApplicationName must be set");

  channel_ = messenger.OpenChannel("plugins.flutter.io/path_provider");
  // Every reply is fixed once the channel opens; the handlers ignore their
  // argument.
  channel_->Handle("getTemporaryDirectory", Reply(PerApplication(base_.cache_home)));
  channel_->Handle("getApplicationSupportDirectory", Reply(PerApplication(base_.data_home)));
  channel_->Handle("getLibraryDirectory", Reply(kLibraryDirectory));
  // Documents live under the configuration home, not in the user's
  // Documents folder: stored files rely on this location.
  channel_->Handle("getApplicationDocumentsDirectory", Reply(PerApplication(base_.config_home)));
  channel_->Handle("getStorageDirectory", NotSupported);
  channel_->Handle("getExternalCacheDirectories", NotSupported);
  channel_->Handle("getExternalStorageDirectories", NotSupported);
  channel_->Handle("getDownloadsDirectory", Reply(base_.downloads));
  // What newer clients ask for cached files: the same per-application
  // directory under the cache home as the temporary directory.
  channel_->Handle("getApplicationCacheDirectory", Reply(PerApplication(base_.cache_home)));
  return Status::Ok();
}

}  // namespace rumo::paths
