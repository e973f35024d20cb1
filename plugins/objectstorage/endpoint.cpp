/*
 * Turns endpoint text into scheme, authority and host, then builds an object's URL, Host value and
 * signing resource from them. Parsing narrows a view of the text step by step and fills in
 * authority and host only once the checks have passed. Whether the host is a literal IP is decided
 * during parsing and later selects where the bucket goes.
 */
#include "plugins/objectstorage/endpoint.h"

#include <arpa/inet.h>


#include "plugins/objectstorage/ascii.h"

namespace rumo::objectstorage {

namespace {

// The endpoint as it may be shown in an error: quoted, with bytes that are
// not printable ASCII escaped so that a line stays one line.
std::string Quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  // Unsigned bytes keep c >> 4 within the 16 digits; a newline comes out as \x0a.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

bool IsHostNameChar(char c) {
  return IsAsciiAlnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

bool IsIpAddress(const std::string& host) {
  // inet_pton reads a C string: a zero byte would end the address early.
  if (host.find('\0') != std::string::npos) return false;
  unsigned char buffer[sizeof(struct in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

Result<Endpoint> ParseEndpoint(std::string_view text) {
  const auto fail = [&](std::string_view why) {
    return Error("invalid endpoint " + Quote(text) + ": " + std::string(why));
  };
  Endpoint endpoint;
  std::string_view rest = text;
  if (StartsWithIgnoreAsciiCase(rest, "https://")) {
    endpoint.scheme = "https";
    rest.remove_prefix(8);
  } else if (StartsWithIgnoreAsciiCase(rest, "http://")) {
    endpoint.scheme = "http";
    rest.remove_prefix(7);
  } else {
    endpoint.scheme = "http";
  }
  // Only the authority counts: a path, a query or a fragment is ignored,
  // and so are user credentials before the host.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // The path is already cut off, so an '@' in it is not taken for credentials. The last '@'
  // counts, so one inside the credentials goes with them.
  if (size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);

  std::string_view host = rest;
  std::string_view port;
  if (!rest.empty() && rest.front() == '[') {
    size_t close = rest.find(']');
    if (close == std::string_view::npos) return fail("missing ']' in host");
    host = rest.substr(1, close - 1);
    std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return fail("unexpected text after the host");
      port = after.substr(1);
    }
    if (!IsIpAddress(std::string(host))) return fail("invalid IPv6 address in host");
  } else {
    // Text after the last colon is the port. An IPv6 address without brackets fails below: "::1"
    // leaves the host ":", and a colon is not a host name character.
    if (size_t colon = rest.rfind(':'); colon != std::string_view::npos) {
      host = rest.substr(0, colon);
      port = rest.substr(colon + 1);
    }
    for (char c : host) {
      if (!IsHostNameChar(c)) return fail("invalid character " + Quote(std::string(1, c)) + " in host name");
    }
  }
  if (host.empty()) return fail("no host");
  if (!port.empty()) {
    // Length and digits are checked first so that std::stoi neither throws nor overflows: at most
    // 99999 reaches it, and the limit then rejects what is above 65535.
    if (port.size() > 5) return fail("invalid port " + Quote(port));
    for (char c : port) {
      if (!IsAsciiDigit(static_cast<unsigned char>(c))) return fail("invalid port " + Quote(port));
    }
    if (std::stoi(std::string(port)) > 65535) return fail("invalid port " + Quote(port));
  }
  // The authority keeps port and brackets for the URL; host has neither, which is the form
  // inet_pton accepts.
  endpoint.authority = std::string(rest);
  endpoint.host = std::string(host);
  endpoint.host_is_ip = IsIpAddress(endpoint.host);
  return endpoint;
}

std::string EncodeObjectKey(std::string_view key) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Worst case: every byte becomes three characters.
  out.reserve(key.size() * 3);
  for (unsigned char c : key) {
    if (IsAsciiUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// For bucket "pics" and key "a/b", an IP endpoint gives the path /pics/a%2Fb, while
// oss.example.com gives the host pics.oss.example.com and the path /a%2Fb. The resource is
// /pics/a/b in both cases.
ObjectAddress AddressObject(const Endpoint& endpoint, std::string_view bucket, std::string_view key) {
  ObjectAddress address;
  std::string path = "/";
  if (endpoint.host_is_ip) {
    address.host = endpoint.authority;
    path.append(bucket).append("/");
  } else {
    address.host.append(bucket).append(".").append(endpoint.authority);
  }
  path += EncodeObjectKey(key);
  address.url.append(endpoint.scheme).append("://").append(address.host).append(path);
  address.resource.append("/").append(bucket).append("/").append(key);
  return address;
}

}  // namespace rumo::objectstorage
