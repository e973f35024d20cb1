// What an open database keeps of its key, so that a reopen of the open
// database can be held to the same key: a keyed hash, never the text.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace rumo::database {

class KeyFingerprint {
 public:
  // HMAC-SHA-256 of the key under a random secret made once per process:
  // equal keys give equal fingerprints within the process and nowhere else.
  // The empty key (no encryption) has one too.
  static KeyFingerprint Of(std::string_view key);

  // Whether `key` is the key this was made of; the comparison takes the
  // same time wherever the fingerprints differ.
  bool Matches(std::string_view key) const;

 private:
  static constexpr size_t kSize = 32;
  KeyFingerprint() = default;
  std::array<uint8_t, kSize> digest_{};
  bool valid_ = false;
};

}  // namespace rumo::database
