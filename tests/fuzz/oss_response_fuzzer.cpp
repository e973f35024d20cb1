// What the object store (or whatever answers in its place) sends back, taken
// apart by the client's own code without a connection: the input is a
// response head, one line per "\n", then after the first empty line the
// body. The same bytes also serve as an endpoint text and as the members of
// an event.
//
// Checks: the kept header values carry no surrounding white space; a failure
// status gives an error text that names the status; the CRC-64 header reads
// as a number only when it is one; a Content-Range reads as a range only when
// it is an ordered one; an endpoint that parses gives a URL and a Host header
// of printable ASCII without spaces, and a region only of a region's
// characters; a key signed with version 4 goes into the canonical request
// escaped to unreserved characters and "/"; every event is a JSON object of
// string members in name order, whose valid UTF-8 texts come back unchanged.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "plugins/objectstorage/endpoint.h"
#include "plugins/objectstorage/event_json.h"
#include "plugins/objectstorage/region.h"
#include "plugins/objectstorage/service_response.h"
#include "plugins/objectstorage/v4_signer.h"
#include "shell/base/unicode.h"
#include "tests/fuzz/fuzz_check.h"

using namespace rumo::objectstorage;

namespace {

bool IsValidUtf8(std::string_view text) {
  // Ill-formed sequences become U+FFFD on the way through, so the text is
  // valid exactly when it survives unchanged.
  std::string again;
  for (char32_t c : rumo::Utf8ToCodePoints(text)) rumo::AppendUtf8(again, c);
  return again == text;
}

bool HasOuterSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  return !text.empty() && (kSpace.find(text.front()) != std::string_view::npos ||
                           kSpace.find(text.back()) != std::string_view::npos);
}

bool IsPrintableWord(std::string_view text) {
  for (unsigned char c : text) {
    if (c <= 0x20 || c >= 0x7F) return false;
  }
  return true;
}

// Parses the head; gives the body.
std::string_view ReadHead(std::string_view input, ResponseSummary& response, std::optional<uint64_t>& crc) {
  size_t pos = 0;
  while (pos < input.size()) {
    size_t end = input.find('\n', pos);
    end = end == std::string_view::npos ? input.size() : end + 1;
    std::string_view line = input.substr(pos, end - pos);
    pos = end;
    if (line == "\n" || line == "\r\n") break;
    ReadHeaderLine(line, response, crc);
    FUZZ_CHECK(!HasOuterSpace(response.status_text) && !HasOuterSpace(response.request_id),
               "a header value kept its surrounding white space");
  }
  return input.substr(pos);
}

void CheckCrcText(std::string_view text) {
  const uint64_t value = ParseServerCrc(text);
  if (value == 0) return;
  std::string_view digits = text.substr(std::min(text.find_first_not_of('0'), text.size()));
  FUZZ_CHECK(std::to_string(value) == digits, "CRC text \"%.*s\" read as %llu", static_cast<int>(text.size()),
             text.data(), static_cast<unsigned long long>(value));
}

void CheckContentRange(std::string_view text) {
  auto range = ParseContentRange(text);
  if (!range) return;
  FUZZ_CHECK(range->first >= 0 && range->first <= range->last && (range->total == -1 || range->total > range->last),
             "Content-Range \"%.*s\" read as %lld-%lld/%lld", static_cast<int>(text.size()), text.data(),
             static_cast<long long>(range->first), static_cast<long long>(range->last),
             static_cast<long long>(range->total));
}

void CheckSignedKey(std::string_view key) {
  const std::string canonical = CanonicalRequestV4(V4Request{"GET", "bucket", key, {{"k", std::string(key)}}, {}, {}});
  const std::string uri = canonical.substr(canonical.find('\n') + 1, canonical.find('\n', canonical.find('\n') + 1) -
                                                                      canonical.find('\n') - 1);
  for (size_t i = 0; i < uri.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(uri[i]);
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
    FUZZ_CHECK(unreserved || (c == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
                              std::isxdigit(static_cast<unsigned char>(uri[i + 2]))),
               "canonical URI keeps byte 0x%02x", c);
  }
  // Six lines, the headers' one empty: no byte of the key may add a line.
  FUZZ_CHECK(std::count(canonical.begin(), canonical.end(), '\n') == 5, "canonical request is not six lines");
}

void CheckEndpoint(std::string_view text) {
  auto endpoint = ParseEndpoint(text);
  if (!endpoint) return;
  const std::string region = RegionFromEndpointHost(endpoint->host);
  FUZZ_CHECK(region.empty() || CheckRegion(region).ok(), "endpoint gives the region \"%s\"", region.c_str());
  ObjectAddress address = AddressObject(*endpoint, "bucket", text);
  FUZZ_CHECK(IsPrintableWord(address.url) && IsPrintableWord(address.host),
             "endpoint gives a URL or Host header with spaces or control bytes");
}

void CheckEvent(EventMembers members) {
  const std::string json = EventJson(members);
  nlohmann::ordered_json parsed;
  try {
    parsed = nlohmann::ordered_json::parse(json);
  } catch (const nlohmann::json::exception& e) {
    FuzzFail("event is not JSON (%s): %s", e.what(), json.c_str());
  }
  FUZZ_CHECK(parsed.is_object(), "event is not a JSON object");
  for (const auto& [name, value] : parsed.items()) {
    FUZZ_CHECK(value.is_string(), "event member \"%s\" is not a string", name.c_str());
  }
  bool all_valid = true;
  for (const auto& [name, value] : members) {
    if (!IsValidUtf8(name)) all_valid = false;
    if (!IsValidUtf8(name) || !IsValidUtf8(value)) continue;
    FUZZ_CHECK(parsed.contains(name), "event lost its member \"%s\"", name.c_str());
    // Of members with one name, the parser keeps only one.
    size_t count = 0;
    for (const auto& other : members) count += other.first == name;
    if (count == 1) FUZZ_CHECK(parsed[name] == value, "event changed the text of \"%s\"", name.c_str());
  }
  // Names in byte order; a name that is not valid UTF-8 comes back with
  // U+FFFD in it, which may sort elsewhere.
  if (all_valid) {
    std::string previous;
    for (const auto& [name, value] : parsed.items()) {
      FUZZ_CHECK(previous <= name, "event members out of order: \"%s\" after \"%s\"", name.c_str(),
                 previous.c_str());
      previous = name;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  ResponseSummary response;
  std::optional<uint64_t> crc;
  response.body = std::string(ReadHead(input, response, crc));

  (void)rumo::objectstorage::StatusWithReason(response.status);
  (void)CheckUploadStatus(response.status);
  if (IsFailureStatus(response.status)) {
    const std::string text = FailureStatusError(response).message();
    FUZZ_CHECK(text.find(std::to_string(response.status)) != std::string::npos,
               "failure text does not name status %ld: %s", response.status, text.c_str());
    CheckEvent({{"error", text}, {"requestId", response.request_id}});
  }
  if (crc) {
    (void)CrcMismatchError("GetObjectToFile", 1, *crc, response.request_id);
  }

  CheckCrcText(input);
  CheckContentRange(input);
  CheckContentRange(response.content_range);
  CheckSignedKey(input);
  CheckEndpoint(input);

  // The input cut at its zero bytes: name, value, name, value...
  EventMembers members;
  size_t pos = 0;
  std::string pending;
  bool have_name = false;
  while (pos <= input.size()) {
    size_t end = std::min(input.find('\0', pos), input.size());
    std::string piece(input.substr(pos, end - pos));
    pos = end + 1;
    if (have_name) {
      members.emplace_back(std::move(pending), std::move(piece));
    } else {
      pending = std::move(piece);
    }
    have_name = !have_name;
  }
  CheckEvent(std::move(members));
  return 0;
}
