/*
 * Turns the head and body of an HTTP answer into values and error texts. ReadHeaderLine is fed the
 * head one line at a time and fills the caller's ResponseSummary and CRC; FailureStatusError later
 * reads that summary, body included, and words the error. The number parsers accept a text only
 * when it is consumed to its last character, but they differ on failure: ParseContentRange gives
 * nothing, ParseServerCrc gives 0. No state is kept between calls except in the objects passed in.
 */
#include "plugins/objectstorage/service_response.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstdlib>

#include "plugins/objectstorage/ascii.h"

namespace rumo::objectstorage {

// The views point at string literals, so they stay valid for the life of the program. A status not
// listed, such as 306, gives an empty view, not an error.
std::string_view StatusReasonPhrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

// An unlisted status keeps the separating space: 299 becomes "299 ".
std::string StatusWithReason(long status) {
  return std::to_string(status) + " " + std::string(StatusReasonPhrase(status));
}

namespace {

// Header lines arrive with their line break, so CR and LF are stripped along with blanks: " 200
// OK\r\n" becomes "200 OK". Text of nothing but such characters gives an empty string.
std::string Trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return "";
  size_t end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace

void ReadHeaderLine(std::string_view line, ResponseSummary& response, std::optional<uint64_t>& server_crc) {
  if (line.substr(0, 5) == "HTTP/") {
    // The whole summary is replaced, so no header of an interim head, nor a body, survives into
    // the final one. The CRC lives outside the summary and has to be reset separately.
    response = ResponseSummary{};
    server_crc.reset();
    size_t space = line.find(' ');
    // "HTTP/1.1 302 Found\r\n" leaves "302 Found". atol then stops at the space and yields 302; a
    // line without a space leaves the text empty and the status 0.
    response.status_text = space == std::string_view::npos ? "" : Trim(line.substr(space + 1));
    response.status = std::atol(response.status_text.c_str());
    return;
  }
  // The first colon splits the line, so a value may hold further colons. The blank line that ends
  // a head has none and is dropped here.
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string_view name = line.substr(0, colon);
  std::string value = Trim(line.substr(colon + 1));
  if (EqualsIgnoreAsciiCase(name, "X-Oss-Request-Id")) {
    response.request_id = value;
  } else if (EqualsIgnoreAsciiCase(name, "X-Oss-Hash-Crc64ecma")) {
    // Once the header appears the optional is set, to 0 if its text is not a number; it stays
    // empty only while no such header has followed the last status line.
    server_crc = ParseServerCrc(value);
  } else if (EqualsIgnoreAsciiCase(name, "ETag")) {
    response.etag = value;
  } else if (EqualsIgnoreAsciiCase(name, "Content-Range")) {
    response.content_range = value;
  } else if (EqualsIgnoreAsciiCase(name, "Transfer-Encoding")) {
    // Chunks are the last coding applied, when they are one.
    response.chunked = AsciiLower(value).ends_with("chunked");
  }
}

// False does not mean success: 308 and 507 both return false here, and it takes IsSuccessStatus or
// CheckUploadStatus to refuse them.
bool IsFailureStatus(long status) { return (status >= 300 && status <= 307) || (status >= 400 && status <= 505); }

namespace {

struct ErrorDocument {
  std::string code;
  std::string message;
  std::string endpoint;
};

// An error document is XML whose root element is <Error>; an empty body
// stands for a document with no elements.
bool ParseErrorDocument(const std::string& body, ErrorDocument& document) {
  // A 4xx or 5xx without a body thus still gets the full error text, with empty code and message,
  // instead of the "invalid response body" one.
  if (body.empty()) return true;
  pugi::xml_document xml;
  // A body cut off in the middle of an element does not parse and ends here.
  if (!xml.load_buffer(body.data(), body.size())) return false;
  pugi::xml_node root = xml.document_element();
  if (std::string_view(root.name()) != "Error") return false;
  // A missing element is no failure: pugixml returns a null node whose text reads as "", so the
  // field just stays empty.
  document.code = root.child("Code").text().get();
  document.message = root.child("Message").text().get();
  document.endpoint = root.child("Endpoint").text().get();
  return true;
}

}  // namespace

Error FailureStatusError(const ResponseSummary& response) {
  // Outside 400 to 599 the body is not looked at. The status text already starts with the number,
  // so a 302 reads "oss: service returned 302,302 Found".
  if (response.status < 400 || response.status > 599) {
    return Error("oss: service returned " + std::to_string(response.status) + "," + response.status_text);
  }
  ErrorDocument document;
  if (!ParseErrorDocument(response.body, document)) {
    return Error("oss: service returned invalid response body, status = " + response.status_text +
                 ", RequestId = " + response.request_id);
  }
  std::string text = "oss: service returned error: StatusCode=" + std::to_string(response.status) +
                     ", ErrorCode=" + document.code + ", ErrorMessage=\"" + document.message +
                     "\", RequestId=" + response.request_id;
  if (!document.endpoint.empty()) text += ", Endpoint=" + document.endpoint;
  return Error(std::move(text));
}

// A 204 fails too, with "204 No Content; was expecting 200 OK" at the end of the text.
Status CheckUploadStatus(long status) {
  if (status == 200) return Status::Ok();
  return Error("oss: status code from service response is " + StatusWithReason(status) + "; was expecting " +
               StatusWithReason(200));
}

Error CrcMismatchError(std::string_view operation, uint64_t client, uint64_t server, std::string_view request_id) {
  return Error("oss: the crc of " + std::string(operation) + " is inconsistent, client " + std::to_string(client) +
               " but server " + std::to_string(server) + "; request id is " + std::string(request_id));
}

namespace {

// A non-negative decimal number that fits in 63 bits, all of `text`.
std::optional<int64_t> ParseCount(std::string_view text) {
  int64_t value = 0;
  // from_chars would take a minus sign for a signed type, so signs are refused first, "-0"
  // included. The empty check must precede front(), which needs at least one character.
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Two ways to fail: a number past the int64_t range sets ec, and trailing characters, as in
  // "12x", leave end short of the text's end.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

// For "bytes 100-199/1000" the prefix goes first, leaving the dash at 3 and the slash at 7; the
// pieces are "100", "199" and "1000".
std::optional<ContentRange> ParseContentRange(std::string_view text) {
  constexpr std::string_view kUnit = "bytes ";
  if (!StartsWithIgnoreAsciiCase(text, kUnit)) return std::nullopt;
  text.remove_prefix(kUnit.size());
  size_t dash = text.find('-');
  size_t slash = text.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  auto first = ParseCount(text.substr(0, dash));
  auto last = ParseCount(text.substr(dash + 1, slash - dash - 1));
  // Both ends are inclusive, so equal ones are valid and mean a single byte.
  if (!first || !last || *last < *first) return std::nullopt;
  ContentRange range{*first, *last, -1};
  std::string_view total = text.substr(slash + 1);
  if (total != "*") {
    auto parsed = ParseCount(total);
    // Offsets count from 0, so the total must exceed the last one: 0-99/100 passes, 0-99/99 does
    // not.
    if (!parsed || *parsed <= *last) return std::nullopt;
    range.total = *parsed;
  }
  return range;
}

// Covers the full unsigned 64-bit range. A larger number, a sign or trailing text gives 0, never
// the digits read up to that point.
uint64_t ParseServerCrc(std::string_view text) {
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

}  // namespace rumo::objectstorage
