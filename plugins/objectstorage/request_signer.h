// The version 1 header signature of the object store:
//   Authorization: OSS <access key id>:<Base64(HMAC-SHA1(secret, string to sign))>
// where the string to sign is
//   METHOD \n Content-MD5 \n Content-Type \n Date \n [x-oss-name:value \n ...] /bucket/key
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace rumo::objectstorage {

struct SignedParts {
  std::string_view method;
  std::string_view content_md5;
  std::string_view content_type;
  std::string_view date;
  std::string_view resource;  // "/bucket/key", key not encoded
};

std::string StringToSign(const SignedParts& parts);

// Base64 of the HMAC-SHA1 of `message` keyed with `secret`.
std::string HmacSha1Base64(std::string_view secret, std::string_view message);

std::string AuthorizationHeaderValue(std::string_view access_key_id, std::string_view access_key_secret,
                                     const SignedParts& parts);

// "Sun, 06 Nov 1994 08:49:37 GMT", independent of the process's locale.
std::string HttpDate(std::time_t when);

}  // namespace rumo::objectstorage
