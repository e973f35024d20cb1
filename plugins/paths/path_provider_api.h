// Serves the Pigeon API of path_provider_foundation up to 2.5
// ("dev.flutter.pigeon.path_provider_foundation.PathProviderApi.*"; later
// versions call the system through FFI instead), from the same directory
// rules as "plugins.flutter.io/path_provider".
#pragma once

#include <string>

#include "plugins/paths/base_directories.h"
#include "shell/channels/plugin.h"

namespace rumo::paths {

class PathProviderApi : public Plugin {
 public:
  PathProviderApi(std::string vendor_name, std::string application_name)
      : PathProviderApi(std::move(vendor_name), std::move(application_name), BaseDirectories::AtProcessStart()) {}
  PathProviderApi(std::string vendor_name, std::string application_name, BaseDirectories base)
      : vendor_name_(std::move(vendor_name)), application_name_(std::move(application_name)), base_(std::move(base)) {}

  std::string TypeName() const override { return "PathProviderApi"; }
  Status InitPlugin(Messenger& messenger) override;

 private:
  const std::string vendor_name_;
  const std::string application_name_;
  const BaseDirectories base_;
};

}  // namespace rumo::paths
