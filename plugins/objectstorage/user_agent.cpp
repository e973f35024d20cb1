/*
 * Builds the User-Agent text once, on the first call, and returns a reference to that same string
 * from then on; the function-local static makes the first call thread-safe.
 */
#include "plugins/objectstorage/user_agent.h"

#include <curl/curl.h>
#include <sys/utsname.h>

namespace rumo::objectstorage {

namespace {

constexpr const char* kProduct = "rumo-oss";
constexpr const char* kVersion = "1.0.0";

std::string MakeUserAgent() {
  // Stays in place when uname fails, so the text keeps its three slash-separated fields.
  std::string system = "unknown/unknown/unknown";
  struct utsname names {};
  if (uname(&names) == 0) {
    system = std::string(names.sysname) + "/" + names.release + "/" + names.machine;
  }
  const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
  return std::string(kProduct) + "/" + kVersion + " (" + system + ";libcurl/" + curl->version + ")";
}

}  // namespace

const std::string& UserAgent() {
  static const std::string agent = MakeUserAgent();
  return agent;
}

}  // namespace rumo::objectstorage
