// Serves the channel "aliossflutter": the application sets the object
// store's endpoint and access key pair with "secretInit", then uploads files
// ("upload") and downloads objects ("download"). Each transfer reports
// "onProgress" events and then "onUpload" / "onDownload" with its result.
#pragma once

#include <memory>
#include <string>

#include "plugins/objectstorage/credential_store.h"
#include "plugins/objectstorage/oss_client.h"
#include "shell/plugin.h"

namespace rumo::objectstorage {

class AliossFlutterPlugin : public Plugin {
 public:
  AliossFlutterPlugin() = default;

  std::string TypeName() const override { return "AliossFlutterPlugin"; }
  Status InitPlugin(Messenger& messenger) override;

  // The stored endpoint and key pair, as a transfer would copy them.
  const CredentialStore& credentials() const { return credentials_; }

 private:
  enum class Direction { kUpload, kDownload };

  MethodResult HandleSecretInit(const Value& arguments);
  MethodResult HandleTransfer(Direction direction, const Value& arguments);

  std::shared_ptr<MethodChannel> channel_;
  CredentialStore credentials_;
};

}  // namespace rumo::objectstorage
