// Requests for one object, addressed and signed: version 4 when the client
// knows its region, version 1 otherwise.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/objectstorage/endpoint.h"
#include "plugins/objectstorage/http_session.h"
#include "plugins/objectstorage/v4_signer.h"

namespace rumo::objectstorage {

// Who signs, and where the requests go.
struct Signer {
  Endpoint endpoint;
  std::string access_key_id;
  std::string access_key_secret;
  std::string region;  // empty: version 1
};

struct ObjectRequest {
  std::string method;
  std::string_view key;
  std::vector<QueryParameter> query;  // sub-resources such as uploadId
  std::string content_type;           // empty: no Content-Type header
  int64_t content_length = 0;
  // Sent as they are, outside the signature (Range, If-Match).
  std::vector<Header> unsigned_headers;
};

// The request as it goes out at `now`.
HttpRequest SignRequest(const Signer& signer, std::string_view bucket, const ObjectRequest& request, std::time_t now);

// The version 1 signature's resource: "/bucket/key" (key not encoded), then
// the sub-resources sorted by name, "?name=value&name" as given.
std::string V1Resource(std::string_view bucket, std::string_view key, const std::vector<QueryParameter>& query);

}  // namespace rumo::objectstorage
