/*
 * Computes the Authorization value of a request without keeping any state between calls.
 * AuthorizationV4 drives the rest: it writes the canonical request, folds its hash into the string
 * to sign, derives a key for the day and region, and signs. The same `date_time` must also be the
 * request's x-oss-date header, since that header is signed as well. Text order, letter case and
 * separators all enter the hash, so a change to any of them changes the signature.
 */
#include "plugins/objectstorage/v4_signer.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "plugins/objectstorage/ascii.h"

namespace rumo::objectstorage {

namespace {

std::string Hex(const unsigned char* bytes, size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0xF];
  }
  return out;
}

// Returns the raw digest, which may hold zero bytes; the string is therefore built with an
// explicit size, and can serve as the key of a further HMAC.
std::string HmacSha256(std::string_view key, std::string_view message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
       message.size(), digest, &size);
  return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string Sha256Hex(std::string_view message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(message.data(), message.size(), digest, &size, EVP_sha256(), nullptr);
  return Hex(digest, size);
}

std::string_view Trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  // Blank or empty text has no first character to keep, and `end` below would be npos.
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

std::string V4DateTime(std::time_t when) {
  std::tm tm{};
  gmtime_r(&when, &tm);
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets; gmtime_r gives UTC, as the
  // trailing Z states.
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

std::string UriEncode(std::string_view text, bool keep_slash) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // Taken as unsigned so that a byte above 0x7F indexes the digit table correctly: 0xE4 becomes
  // "%E4", where a negative char would shift to a negative index.
  for (unsigned char c : text) {
    if (IsAsciiUnreserved(c) || (keep_slash && c == '/')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string CanonicalRequestV4(const V4Request& request) {
  std::string text(request.method);
  text += '\n';

  // Slashes in the key stay and one in the bucket name would be escaped: bucket "b" with key "x
  // y/z" gives "/b/x%20y/z".
  text += '/';
  text += UriEncode(request.bucket, false);
  text += '/';
  text += UriEncode(request.key, true);
  text += '\n';

  // Sorted by the encoded name (the same order as the raw name for the
  // ASCII names the client sends), then by value.
  std::vector<std::pair<std::string, std::optional<std::string>>> query;
  for (const QueryParameter& p : request.query) {
    query.emplace_back(UriEncode(p.name, false),
                       p.value ? std::optional<std::string>(UriEncode(*p.value, false)) : std::nullopt);
  }
  // Pairs compare by name first; for equal names, a parameter without a value sorts before one
  // with a value.
  std::sort(query.begin(), query.end());
  for (size_t i = 0; i < query.size(); ++i) {
    if (i > 0) text += '&';
    text += query[i].first;
    // A missing value writes the bare name, "uploads", while an empty one still writes the equals
    // sign, "uploads=".
    if (query[i].second) text += '=' + *query[i].second;
  }
  text += '\n';

  // The map keeps the names in sorted order. Names that differ only in letter case share one
  // entry, and the last value wins.
  std::map<std::string, std::string> signed_headers;
  for (const auto& [name, value] : request.headers) {
    std::string lower = AsciiLower(name);
    // The lower-cased name is compared with the additional names as they are, so an upper-case
    // letter there would never match.
    bool wanted = lower == "content-type" || lower == "content-md5" || lower.rfind("x-oss-", 0) == 0 ||
                  std::find(request.additional_headers.begin(), request.additional_headers.end(), lower) !=
                      request.additional_headers.end();
    if (wanted) signed_headers[lower] = std::string(Trim(value));
  }
  for (const auto& [name, value] : signed_headers) text += name + ':' + value + '\n';
  // Each header line has already ended itself, so this newline leaves an empty line after the
  // block.
  text += '\n';

  // Sorts a copy, as the request is const. With no additional names the line is still written,
  // empty.
  std::vector<std::string> additional = request.additional_headers;
  std::sort(additional.begin(), additional.end());
  for (size_t i = 0; i < additional.size(); ++i) {
    if (i > 0) text += ';';
    text += additional[i];
  }
  text += '\n';
  text += kUnsignedPayload;
  return text;
}

std::string StringToSignV4(std::string_view date_time, std::string_view region,
                           std::string_view canonical_request) {
  std::string text(kV4Algorithm);
  text += '\n';
  text += date_time;
  text += '\n';
  // The scope takes just the day: "20231203T121212Z" gives "20231203".
  text += date_time.substr(0, 8);
  text += '/';
  text += region;
  text += "/oss/aliyun_v4_request\n";
  text += Sha256Hex(canonical_request);
  return text;
}

// Each raw digest is the key of the next step, so the order of the four steps matters. The result
// depends on the day and region but not on the request.
std::string SigningKeyV4(std::string_view access_key_secret, std::string_view date, std::string_view region) {
  std::string key = HmacSha256("aliyun_v4" + std::string(access_key_secret), date);
  key = HmacSha256(key, region);
  key = HmacSha256(key, "oss");
  return HmacSha256(key, "aliyun_v4_request");
}

std::string SignatureV4(std::string_view access_key_secret, std::string_view date_time, std::string_view region,
                        std::string_view string_to_sign) {
  std::string signature =
      HmacSha256(SigningKeyV4(access_key_secret, date_time.substr(0, 8), region), string_to_sign);
  return Hex(reinterpret_cast<const unsigned char*>(signature.data()), signature.size());
}

std::string AuthorizationV4(std::string_view access_key_id, std::string_view access_key_secret,
                            std::string_view region, std::string_view date_time, const V4Request& request) {
  const std::string string_to_sign = StringToSignV4(date_time, region, CanonicalRequestV4(request));
  std::string value(kV4Algorithm);
  value += " Credential=";
  value += access_key_id;
  value += '/';
  value += date_time.substr(0, 8);
  value += '/';
  value += region;
  value += "/oss/aliyun_v4_request,";
  if (!request.additional_headers.empty()) {
    std::vector<std::string> additional = request.additional_headers;
    // Same sorting and separator as in CanonicalRequestV4, so the names sent match the names
    // signed.
    std::sort(additional.begin(), additional.end());
    value += "AdditionalHeaders=";
    for (size_t i = 0; i < additional.size(); ++i) {
      if (i > 0) value += ';';
      value += additional[i];
    }
    value += ',';
  }
  value += "Signature=";
  value += SignatureV4(access_key_secret, date_time, region, string_to_sign);
  return value;
}

}  // namespace rumo::objectstorage
