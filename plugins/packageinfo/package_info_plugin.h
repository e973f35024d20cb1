// Serves the channel "plugins.flutter.io/package_info": the application's
// name, package name and version, from the build settings. The same comes on
// "dev.fluttercommunity.plus/package_info", where today's client asks, with
// the two entries that client reads besides.
#pragma once

#include <memory>
#include <string>

#include "shell/channels/plugin.h"

namespace rumo::packageinfo {

class PackageInfoPlugin : public Plugin {
 public:
  PackageInfoPlugin(std::string project_name, std::string organization_name, std::string version)
      : project_name_(std::move(project_name)),
        organization_name_(std::move(organization_name)),
        version_(std::move(version)) {}

  std::string TypeName() const override { return "PackageInfoPlugin"; }
  Status InitPlugin(Messenger& messenger) override;

 private:
  ValueMap GetAll() const;
  ValueMap GetAllPlus() const;

  const std::string project_name_;
  const std::string organization_name_;
  const std::string version_;
  std::shared_ptr<MethodChannel> channel_;
  std::shared_ptr<MethodChannel> plus_channel_;
};

}  // namespace rumo::packageinfo
