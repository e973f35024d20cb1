/*
 * Answers the path_provider pigeon calls with directories worked out once, in InitPlugin, from the
 * vendor name, application name and base directories. Later calls only pick from that fixed list
 * by index.
 */
#include "plugins/paths/path_provider_api.h"

#include "plugins/paths/application_directories.h"
#include "shell/channels/pigeon_api.h"

namespace rumo::paths {

namespace {

// The enum DirectoryType, by index.
constexpr uint8_t kDirectoryTypeType = 129;

}  // namespace

Status PathProviderApi::InitPlugin(Messenger& messenger) {
  // Both names become path components, so an empty one stops the setup before any handler is
  // registered.
  if (vendor_name_.empty()) return Error("PathProviderApi.VendorName must be set");
  if (application_name_.empty()) return Error("PathProviderApi.ApplicationName must be set");
  const auto directories = ApplicationDirectories::For(vendor_name_, application_name_, base_);
  // applicationDocuments, applicationSupport, downloads, library, temp,
  // applicationCache.
  const std::vector<std::string> by_type = {directories.documents, directories.support, directories.downloads,
                                            directories.library,   directories.temporary, directories.cache};

  PigeonApi api(messenger, "dev.flutter.pigeon.path_provider_foundation.PathProviderApi", {kDirectoryTypeType});
  // Captures the list by value, since the local one ends with InitPlugin.
  api.Handle("getDirectoryPath", [by_type](const ValueList& args) -> Result<Value> {
    const int64_t type = Element(args, 0).AsInteger();
    // Six entries allow indexes 0 to 5: type 3 replies "/Library/", while 6 or -1 gets the error.
    if (type < 0 || static_cast<size_t>(type) >= by_type.size()) {
      return Error("type: no directory type " + std::to_string(type));
    }
    return Value(by_type[static_cast<size_t>(type)]);
  });
  // No application group shares a container here.
  api.Handle("getContainerPath", [](const ValueList& args) -> Result<Value> {
    Element(args, 0).AsString();
    return Value();
  });
  return Status::Ok();
}

}  // namespace rumo::paths
