#include "plugins/objectstorage/credential_store.h"

namespace rumo::objectstorage {

void CredentialStore::Update(const std::optional<std::string>& endpoint,
                             const std::optional<std::string>& access_key_id,
                             const std::optional<std::string>& access_key_secret) {
  std::lock_guard lock(mutex_);
  if (endpoint) credentials_.endpoint = *endpoint;
  if (access_key_id) credentials_.access_key_id = *access_key_id;
  if (access_key_secret) credentials_.access_key_secret = *access_key_secret;
}

Credentials CredentialStore::Snapshot() const {
  std::lock_guard lock(mutex_);
  return credentials_;
}

}  // namespace rumo::objectstorage
