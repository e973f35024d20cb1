// Serves the channel "plugins.flutter.io/shared_preferences".
#pragma once

#include <memory>
#include <string>

#include "shell/plugin.h"

namespace rumo::preferences {

class SharedPreferencesPlugin : public Plugin {
 public:
  SharedPreferencesPlugin(std::string vendor_name, std::string application_name)
      : vendor_name_(std::move(vendor_name)), application_name_(std::move(application_name)) {}
  std::string TypeName() const override { return "SharedPreferencesPlugin"; }
  Status InitPlugin(Messenger& messenger) override;

 private:
  const std::string vendor_name_;
  const std::string application_name_;
  std::shared_ptr<MethodChannel> channel_;
};

}  // namespace rumo::preferences
