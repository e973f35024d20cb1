// Serves the channel "flutter_zip_archive".
#pragma once

#include <memory>
#include <string>

#include "shell/plugin.h"

namespace rumo::ziparchive {

class ZipArchivePlugin : public Plugin {
 public:
  std::string TypeName() const override { return "ZipArchivePlugin"; }
  Status InitPlugin(Messenger& messenger) override;

 private:
  std::shared_ptr<MethodChannel> channel_;
};

}  // namespace rumo::ziparchive
