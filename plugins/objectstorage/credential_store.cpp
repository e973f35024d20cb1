/*
 * Merges partial updates into one credential set and hands out whole copies, with both sides
 * taking the same lock.
 */
#include "plugins/objectstorage/credential_store.h"

namespace rumo::objectstorage {

void CredentialStore::Update(const CredentialUpdate& update) {
  MutexLock lock(mutex_);
  if (update.endpoint) {
    credentials_.endpoint = *update.endpoint;
    credentials_.region = update.region.value_or("");
  } else if (update.region) {
    credentials_.region = *update.region;
  }
  if (update.access_key_id) credentials_.access_key_id = *update.access_key_id;
  if (update.access_key_secret) credentials_.access_key_secret = *update.access_key_secret;
}

Credentials CredentialStore::Snapshot() const {
  MutexLock lock(mutex_);
  // The return value is copied before the lock's destructor runs, so no update can interleave.
  return credentials_;
}

}  // namespace rumo::objectstorage
