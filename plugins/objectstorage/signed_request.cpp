/*
 * Builds the complete outgoing request for one object: URL, header lines and Authorization value.
 * SignRequest gathers the headers in a list, signs by version 1 or 4 depending on whether a region
 * is set, and only then adds the signature and the unsigned headers. That order decides what the
 * signature covers, so a header moved across the signing step changes its meaning.
 */
#include "plugins/objectstorage/signed_request.h"

#include <algorithm>

#include "plugins/objectstorage/request_signer.h"
#include "plugins/objectstorage/user_agent.h"

namespace rumo::objectstorage {

std::string V1Resource(std::string_view bucket, std::string_view key, const std::vector<QueryParameter>& query) {
  std::string resource = "/";
  resource.append(bucket).append("/").append(key);
  // Sorting pointers leaves the caller's vector in its own order, which SignRequest uses for the
  // URL. With uploadId=7 and partNumber=2 the result ends in "?partNumber=2&uploadId=7".
  std::vector<const QueryParameter*> sorted;
  for (const QueryParameter& p : query) sorted.push_back(&p);
  std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->name < b->name; });
  for (size_t i = 0; i < sorted.size(); ++i) {
    resource += i == 0 ? '?' : '&';
    resource += sorted[i]->name;
    if (sorted[i]->value) resource += '=' + *sorted[i]->value;
  }
  return resource;
}

HttpRequest SignRequest(const Signer& signer, std::string_view bucket, const ObjectRequest& request,
                        std::time_t now) {
  const ObjectAddress address = AddressObject(signer.endpoint, bucket, request.key);
  HttpRequest http;
  http.method = request.method;
  http.url = address.url;
  for (size_t i = 0; i < request.query.size(); ++i) {
    const QueryParameter& p = request.query[i];
    http.url += i == 0 ? '?' : '&';
    http.url += UriEncode(p.name, false);
    if (p.value) http.url += '=' + UriEncode(*p.value, false);
  }
  http.content_length = request.content_length;

  // The version 1 signature and the Date header share this one string; two separate formattings
  // could differ and break the match.
  const std::string date = HttpDate(now);
  std::vector<Header> headers = {
      {"Date", date},
      {"Host", address.host},
      {"User-Agent", UserAgent()},
      {"Content-Length", std::to_string(request.content_length)},
  };
  if (!request.content_type.empty()) headers.emplace_back("Content-Type", request.content_type);

  std::string authorization;
  if (signer.region.empty()) {
    authorization = AuthorizationHeaderValue(
        signer.access_key_id, signer.access_key_secret,
        SignedParts{request.method, "", request.content_type, date,
                    V1Resource(bucket, request.key, request.query)});
  } else {
    const std::string date_time = V4DateTime(now);
    // Both x-oss headers must be in the list before it is handed to the version 4 signer below.
    headers.emplace_back("x-oss-date", date_time);
    headers.emplace_back("x-oss-content-sha256", std::string(kUnsignedPayload));
    V4Request v4{request.method, bucket, request.key, request.query, headers, {}};
    authorization = AuthorizationV4(signer.access_key_id, signer.access_key_secret, signer.region, date_time, v4);
  }
  headers.emplace_back("Authorization", authorization);
  // Added after signing, so these never reach the version 4 signer's header list.
  for (const Header& header : request.unsigned_headers) headers.push_back(header);

  for (const auto& [name, value] : headers) http.header_lines.push_back(name + ": " + value);
  // Headers curl would add on its own and the service does not need.
  http.header_lines.push_back("Accept:");
  // A name with nothing after the colon makes curl leave the header out. With Expect in place,
  // curl may hold back an upload's body to wait for a 100 Continue.
  http.header_lines.push_back("Expect:");
  return http;
}

}  // namespace rumo::objectstorage
