// Serves the channel "plugins.flutter.io/path_provider": the directories the
// application should use for temporary files, support files, documents and
// downloads. It only computes paths; it never touches the file system.
#pragma once

#include <memory>
#include <string>

#include "plugins/paths/base_directories.h"
#include "shell/channels/plugin.h"

namespace rumo::paths {

class PathProviderPlugin : public Plugin {
 public:
  // Uses the base directories as the environment gave them at process start.
  PathProviderPlugin(std::string vendor_name, std::string application_name)
      : PathProviderPlugin(std::move(vendor_name), std::move(application_name),
                           BaseDirectories::AtProcessStart()) {}
  // Uses the given base directories (tests compute their own).
  PathProviderPlugin(std::string vendor_name, std::string application_name, BaseDirectories base)
      : vendor_name_(std::move(vendor_name)),
        application_name_(std::move(application_name)),
        base_(std::move(base)) {}

  std::string TypeName() const override { return "PathProviderPlugin"; }
  Status InitPlugin(Messenger& messenger) override;

 private:
  const std::string vendor_name_;
  const std::string application_name_;
  const BaseDirectories base_;
  std::shared_ptr<MethodChannel> channel_;
};

}  // namespace rumo::paths
