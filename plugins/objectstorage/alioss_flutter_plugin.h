// Serves the channel "aliossflutter": the application sets the object
// store's endpoint and access key pair (and, optionally, the region to sign
// for) with "secretInit", then uploads files
// ("upload") and downloads objects ("download"). Each transfer reports
// "onProgress" events and then "onUpload" / "onDownload" with its result.
#pragma once

#include <memory>
#include <string>

#include "plugins/objectstorage/credential_store.h"
#include "plugins/objectstorage/oss_client.h"
#include "shell/channels/plugin.h"

namespace rumo::objectstorage {

class AliossFlutterPlugin : public Plugin {
 public:
  // The client's defaults, with the test-only sizes of
  // ClientOptions::FromEnvironment; tests may pass others.
  explicit AliossFlutterPlugin(ClientOptions options = ClientOptions::FromEnvironment())
      : client_options_(options) {}

  std::string TypeName() const override { return "AliossFlutterPlugin"; }
  Status InitPlugin(Messenger& messenger) override;

  // The stored endpoint and key pair, as a transfer would copy them.
  const CredentialStore& credentials() const { return credentials_; }

 private:
  enum class Direction { kUpload, kDownload };

  MethodResult HandleSecretInit(const Value& arguments);
  MethodResult HandleInit(const Value& arguments);
  MethodResult HandleTransfer(Direction direction, const Value& arguments);

  std::shared_ptr<MethodChannel> channel_;
  ClientOptions client_options_;
  CredentialStore credentials_;
};

}  // namespace rumo::objectstorage
