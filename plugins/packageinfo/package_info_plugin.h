// Serves the channel "plugins.flutter.io/package_info".
#pragma once

#include <memory>
#include <string>

#include "shell/plugin.h"

namespace rumo::packageinfo {

class PackageInfoPlugin : public Plugin {
 public:
  std::string TypeName() const override { return "PackageInfoPlugin"; }
  Status InitPlugin(Messenger& messenger) override;

 private:
  std::shared_ptr<MethodChannel> channel_;
};

}  // namespace rumo::packageinfo
