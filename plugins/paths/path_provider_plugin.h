// Serves the channel "plugins.flutter.io/path_provider".
#pragma once

#include <memory>
#include <string>

#include "shell/plugin.h"

namespace rumo::paths {

class PathProviderPlugin : public Plugin {
 public:
  PathProviderPlugin(std::string vendor_name, std::string application_name)
      : vendor_name_(std::move(vendor_name)), application_name_(std::move(application_name)) {}
  std::string TypeName() const override { return "PathProviderPlugin"; }
  Status InitPlugin(Messenger& messenger) override;

 private:
  const std::string vendor_name_;
  const std::string application_name_;
  std::shared_ptr<MethodChannel> channel_;
};

}  // namespace rumo::paths
