/*
 * Cuts the region out of an endpoint's host name and checks region names. A name found in a host
 * passes the same check as one the application gives, so both keep to one rule.
 */
#include "plugins/objectstorage/region.h"

#include "plugins/objectstorage/ascii.h"

namespace rumo::objectstorage {

namespace {

bool IsRegionChar(unsigned char c) { return (c >= 'a' && c <= 'z') || IsAsciiDigit(c) || c == '-'; }

}  // namespace

std::string RegionFromEndpointHost(std::string_view host) {
  std::string name = AsciiLower(host);
  if (!name.empty() && name.back() == '.') name.pop_back();  // a fully qualified name
  constexpr std::string_view kPrefix = "oss-";
  constexpr std::string_view kSuffix = ".aliyuncs.com";
  constexpr std::string_view kInternal = "-internal";
  // The size test comes first, so the suffix offset cannot wrap below zero and at least one
  // character is left between prefix and suffix.
  if (name.size() <= kPrefix.size() + kSuffix.size() || name.rfind(kPrefix, 0) != 0 ||
      name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
    return "";
  }
  std::string region = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  // "oss-cn-hangzhou-internal.aliyuncs.com" has become "cn-hangzhou-internal" and ends as
  // "cn-hangzhou".
  if (region.size() > kInternal.size() &&
      region.compare(region.size() - kInternal.size(), kInternal.size(), kInternal) == 0) {
    region.resize(region.size() - kInternal.size());
  }
  // The acceleration names would pass CheckRegion, so they are refused by name.
  if (region == "accelerate" || region == "accelerate-overseas" || !CheckRegion(region)) return "";
  return region;
}

Status CheckRegion(std::string_view region) {
  bool valid = !region.empty() && region.size() <= 63 && region.front() != '-' && region.back() != '-';
  for (unsigned char c : region) valid = valid && IsRegionChar(c);
  if (valid) return Status::Ok();
  std::string shown;
  // Control and non-ASCII bytes become '?', which keeps the message printable.
  for (unsigned char c : region) shown += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  return Error("invalid region \"" + shown + "\": only lowercase letters, numbers and - are allowed");
}

}  // namespace rumo::objectstorage
