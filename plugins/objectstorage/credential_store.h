// The endpoint, access key pair and region the application hands over.
// They live in memory only, are never logged or shown, and sit behind one
// lock so that a transfer never copies a value half written, nor a mix of
// an old and a new set.
#pragma once

#include <optional>
#include <string>

#include "shell/base/mutex.h"

namespace rumo::objectstorage {

struct Credentials {
  std::string endpoint;
  std::string access_key_id;
  std::string access_key_secret;
  // Names the region to sign for; empty: the endpoint's, if it shows one.
  std::string region = {};
};

// The values to store; absent ones stay as they are, except the region,
// which belongs to the endpoint: a new endpoint without a region clears it,
// so that requests to that endpoint are signed for the region it shows, or
// with version 1 when it shows none, never for the old endpoint's region.
struct CredentialUpdate {
  std::optional<std::string> endpoint;
  std::optional<std::string> access_key_id;
  std::optional<std::string> access_key_secret;
  std::optional<std::string> region;
};

class CredentialStore {
 public:
  // Stores the values that are present, all under one hold of the lock.
  void Update(const CredentialUpdate& update) EXCLUDES(mutex_);
  Credentials Snapshot() const EXCLUDES(mutex_);

 private:
  mutable Mutex mutex_;
  Credentials credentials_ GUARDED_BY(mutex_);
};

}  // namespace rumo::objectstorage
