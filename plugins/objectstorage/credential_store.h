// The endpoint and access key pair the application hands over. They live in
// memory only, are never logged or shown, and sit behind one lock so that a
// transfer never copies a value half written.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace rumo::objectstorage {

struct Credentials {
  std::string endpoint;
  std::string access_key_id;
  std::string access_key_secret;
};

class CredentialStore {
 public:
  // Stores the values that are present and leaves the others as they are.
  void Update(const std::optional<std::string>& endpoint, const std::optional<std::string>& access_key_id,
              const std::optional<std::string>& access_key_secret);
  Credentials Snapshot() const;

 private:
  mutable std::mutex mutex_;
  Credentials credentials_;
};

}  // namespace rumo::objectstorage
