// Serves the channel "aliossflutter".
#pragma once

#include <memory>
#include <string>

#include "shell/plugin.h"

namespace rumo::objectstorage {

class AliossFlutterPlugin : public Plugin {
 public:
  std::string TypeName() const override { return "AliossFlutterPlugin"; }
  Status InitPlugin(Messenger& messenger) override;

 private:
  std::shared_ptr<MethodChannel> channel_;
};

}  // namespace rumo::objectstorage
