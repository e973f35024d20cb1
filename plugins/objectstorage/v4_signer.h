// The version 4 request signature of the object store (OSS4-HMAC-SHA256).
//
// Every request carries x-oss-date (UTC, YYYYMMDD'T'HHMMSS'Z') and
// x-oss-content-sha256: UNSIGNED-PAYLOAD. The signature covers
//   canonical request = METHOD \n canonical URI \n canonical query \n
//                       canonical headers \n additional header names \n
//                       UNSIGNED-PAYLOAD
//   string to sign    = OSS4-HMAC-SHA256 \n x-oss-date \n scope \n
//                       hex(SHA-256(canonical request))
//   scope             = YYYYMMDD/<region>/oss/aliyun_v4_request
//   signing key       = HMAC-SHA256 chained from "aliyun_v4" + secret over
//                       the date, the region, "oss", "aliyun_v4_request"
// and goes out as
//   Authorization: OSS4-HMAC-SHA256 Credential=<id>/<scope>,
//                  [AdditionalHeaders=<names>,]Signature=<hex>
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rumo::objectstorage {

inline constexpr std::string_view kV4Algorithm = "OSS4-HMAC-SHA256";
inline constexpr std::string_view kUnsignedPayload = "UNSIGNED-PAYLOAD";

// A query parameter; one without a value ("?uploads") has none.
struct QueryParameter {
  std::string name;
  std::optional<std::string> value;
};

// A header as sent: any letter case, value as written.
using Header = std::pair<std::string, std::string>;

struct V4Request {
  std::string_view method;
  std::string_view bucket;
  std::string_view key;  // not encoded
  std::vector<QueryParameter> query;
  // Every header the request sends; the signature takes Content-Type,
  // Content-MD5, the x-oss-* ones and those named in `additional_headers`.
  std::vector<Header> headers;
  // Lower-case names of further headers to sign.
  std::vector<std::string> additional_headers;
};

// "20231203T121212Z" for `when`.
std::string V4DateTime(std::time_t when);

// Escapes every byte but letters, digits and - _ . ~ (and "/" when
// `keep_slash`), as RFC 3986 asks, with upper-case hex digits.
std::string UriEncode(std::string_view text, bool keep_slash);

std::string CanonicalRequestV4(const V4Request& request);

// `date_time` as V4DateTime writes it.
std::string StringToSignV4(std::string_view date_time, std::string_view region,
                           std::string_view canonical_request);

// The raw 32-byte signing key.
std::string SigningKeyV4(std::string_view access_key_secret, std::string_view date, std::string_view region);

// Lower-case hex of the HMAC-SHA256 of the string to sign under the signing key.
std::string SignatureV4(std::string_view access_key_secret, std::string_view date_time, std::string_view region,
                        std::string_view string_to_sign);

// The Authorization header's value for `request` at `date_time`.
std::string AuthorizationV4(std::string_view access_key_id, std::string_view access_key_secret,
                            std::string_view region, std::string_view date_time, const V4Request& request);

}  // namespace rumo::objectstorage
