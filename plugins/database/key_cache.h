// The key material that each new connection of a database handle gives to
// SQLCipher.
//
// SQLCipher derives the key from the passphrase (PBKDF2-HMAC-SHA512, 256000
// rounds: a good part of a second) on the connection's first page read,
// while it holds the file's shared lock. A pool that opens connections as
// calls overlap would hold that lock most of the time and starve writers.
// So the handle derives the key once per file salt and hands later
// connections SQLCipher's raw-key form x'<key hex><salt hex>', which gives
// the same key and the same file format without the derivation. The key is
// always passed through the keying call, never through SQL text.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "shell/base/mutex.h"

namespace rumo::database {

class KeyCache {
 public:
  explicit KeyCache(std::string passphrase) : passphrase_(std::move(passphrase)) {}
  ~KeyCache();
  KeyCache(const KeyCache&) = delete;
  KeyCache& operator=(const KeyCache&) = delete;

  // The bytes for sqlite3_key_v2 on a new connection to `path`: empty for no
  // key; the passphrase itself while the file has no salt yet (SQLCipher
  // then makes one) or is not a plain file path; else the raw-key form.
  std::string KeyFor(const std::string& path) EXCLUDES(mutex_);

 private:
  static constexpr size_t kSaltSize = 16;
  static constexpr size_t kKeySize = 32;

  Mutex mutex_;  // one derivation at a time; later callers reuse it
  std::string passphrase_;
  bool derived_ GUARDED_BY(mutex_) = false;
  std::array<uint8_t, kSaltSize> salt_ GUARDED_BY(mutex_){};
  std::array<uint8_t, kKeySize> key_ GUARDED_BY(mutex_){};
};

}  // namespace rumo::database
