// Where the object store is reached: the endpoint the application sets, and
// the address of one object under it.
#pragma once

#include <string>
#include <string_view>

#include "shell/base/status.h"

namespace rumo::objectstorage {

struct Endpoint {
  std::string scheme;     // "http" or "https"
  std::string authority;  // host and port as given: "oss.example.com", "127.0.0.1:9000", "[::1]:80"
  std::string host;       // without port or brackets
  bool host_is_ip = false;
};

// Parses "[http://|https://]host[:port][/ignored...]". Without a scheme the
// scheme is HTTP. Fails when the host is empty or the text is not an address.
Result<Endpoint> ParseEndpoint(std::string_view text);

// An object as the request addresses it.
struct ObjectAddress {
  std::string url;       // scheme://authority/path, the key percent-encoded
  std::string host;      // the Host header's value
  std::string resource;  // "/bucket/key", key not encoded: what the signature covers
};

// IP endpoints address the object path-style (/bucket/key on the endpoint);
// host names virtual-host style (/key on bucket.host).
ObjectAddress AddressObject(const Endpoint& endpoint, std::string_view bucket, std::string_view key);

// Escapes every byte except letters, digits and - _ . ~ ("/" becomes %2F, a
// space %20).
std::string EncodeObjectKey(std::string_view key);

}  // namespace rumo::objectstorage
