/*
 * Builds the Authorization header value and the date text for a request. The parts are joined into
 * one string, its HMAC-SHA1 is encoded as Base64, and the result follows the access key id. The
 * parts are views, so their text must outlive the call.
 */
#include "plugins/objectstorage/request_signer.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>

namespace rumo::objectstorage {

std::string StringToSign(const SignedParts& parts) {
  std::string text;
  // An empty field still adds its newline, so the later fields keep their positions.
  for (std::string_view line : {parts.method, parts.content_md5, parts.content_type, parts.date}) {
    text += line;
    text += '\n';
  }
  // No x-oss- headers are sent, so none are canonicalized here.
  text += parts.resource;
  return text;
}

std::string HmacSha1Base64(std::string_view secret, std::string_view message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &digest_size);
  // The 20 byte SHA-1 digest needs 4 * 7 = 28 characters; the extra one holds the NUL that
  // EVP_EncodeBlock writes.
  std::string encoded(4 * ((digest_size + 2) / 3) + 1, '\0');
  int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest,
                               static_cast<int>(digest_size));
  // The returned length leaves out that NUL, so this drops it from the string.
  encoded.resize(static_cast<size_t>(length));
  return encoded;
}

std::string AuthorizationHeaderValue(std::string_view access_key_id, std::string_view access_key_secret,
                                     const SignedParts& parts) {
  std::string value = "OSS ";
  value += access_key_id;
  value += ':';
  value += HmacSha1Base64(access_key_secret, StringToSign(parts));
  return value;
}

std::string HttpDate(std::time_t when) {
  // Fixed English names, because strftime would take them from the locale. The order matches
  // tm_wday, where Sunday is 0.
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  gmtime_r(&when, &tm);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday,
                kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

}  // namespace rumo::objectstorage
