/*
 * Works out the directories once, when the plugin is initialised, and registers one handler for
 * each method name on the channel. A supported method answers with a path captured in its handler,
 * the others with one shared error.
 */
#include "plugins/paths/path_provider_plugin.h"

#include "plugins/paths/application_directories.h"

namespace rumo::paths {

namespace {

constexpr char kNotSupported[] = "This channel is not supported";

// Takes the path by value and moves it into the handler, which is still called after `directories`
// has gone.
MethodHandler Reply(std::string path) {
  return [path = std::move(path)](const Value&) -> MethodResult { return Value(path); };
}

MethodResult NotSupported(const Value&) { return Error(kNotSupported); }

}  // namespace

Status PathProviderPlugin::InitPlugin(Messenger& messenger) {
  // Both names are checked before the channel opens, so a failed init registers no handler. The
  // vendor name comes first: when both are empty, its error is the one returned.
  if (vendor_name_.empty()) return Error("PathProviderPlugin.VendorName must be set");
  if (application_name_.empty()) return Error("PathProviderPlugin.ApplicationName must be set");
  const auto directories = ApplicationDirectories::For(vendor_name_, application_name_, base_);

  channel_ = messenger.OpenChannel("plugins.flutter.io/path_provider");
  // Every reply is fixed once the channel opens; the handlers ignore their
  // argument.
  channel_->Handle("getTemporaryDirectory", Reply(directories.temporary));
  channel_->Handle("getApplicationSupportDirectory", Reply(directories.support));
  channel_->Handle("getLibraryDirectory", Reply(directories.library));
  channel_->Handle("getApplicationDocumentsDirectory", Reply(directories.documents));
  channel_->Handle("getStorageDirectory", NotSupported);
  channel_->Handle("getExternalCacheDirectories", NotSupported);
  channel_->Handle("getExternalStorageDirectories", NotSupported);
  channel_->Handle("getDownloadsDirectory", Reply(directories.downloads));
  channel_->Handle("getApplicationCacheDirectory", Reply(directories.cache));
  return Status::Ok();
}

}  // namespace rumo::paths
