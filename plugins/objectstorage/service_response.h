// How the object store's answer is judged: which statuses fail, and the
// error texts for them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/base/status.h"

namespace rumo::objectstorage {

// The standard reason phrase of an HTTP status ("OK", "Not Found"), or "".
std::string_view StatusReasonPhrase(long status);

// "200 OK": the number, a space and the standard reason phrase.
std::string StatusWithReason(long status);

// What the response carried that the error texts use.
struct ResponseSummary {
  long status = 0;
  std::string status_text;  // the status line after the protocol: "302 Found"
  std::string request_id;   // X-Oss-Request-Id
  std::string body;         // the body of a failed request (possibly cut short)
  std::string etag = {};    // ETag, quotes included
  std::string content_range = {};
  bool chunked = false;  // Transfer-Encoding ends in "chunked"
};

// Takes one line of the response head as the HTTP stack hands it on (line
// break included). A status line ("HTTP/1.1 200 OK") starts both over, as a
// final head follows an interim 1xx one; X-Oss-Request-Id,
// X-Oss-Hash-Crc64ecma, ETag, Content-Range and Transfer-Encoding (names in
// any letter case) are kept; other lines are ignored.
void ReadHeaderLine(std::string_view line, ResponseSummary& response, std::optional<uint64_t>& server_crc);

// Statuses that fail every request: 300 to 307 (redirects are not followed)
// and 400 to 505 (the service reports an error).
bool IsFailureStatus(long status);

// A download succeeds on 2xx only; an upload on 200 only (CheckUploadStatus).
constexpr bool IsSuccessStatus(long status) { return status >= 200 && status <= 299; }

// The error for a status the request failed with: for 4xx and 5xx the
// service's error document, for any other status the status line.
Error FailureStatusError(const ResponseSummary& response);

// An upload must be answered with 200 exactly.
Status CheckUploadStatus(long status);

// A CRC-64 mismatch for `operation` ("DoPutObject", "GetObjectToFile").
Error CrcMismatchError(std::string_view operation, uint64_t client, uint64_t server, std::string_view request_id);

// The value of "X-Oss-Hash-Crc64ecma"; text that is not a decimal number reads as 0.
uint64_t ParseServerCrc(std::string_view text);

// "bytes FIRST-LAST/TOTAL" (TOTAL may be "*", then -1).
struct ContentRange {
  int64_t first = 0;
  int64_t last = 0;
  int64_t total = -1;
};
std::optional<ContentRange> ParseContentRange(std::string_view text);

// Statuses worth another attempt of an idempotent request: the service
// busy (429) or failing (5xx).
constexpr bool IsTransientStatus(long status) { return status == 429 || (status >= 500 && status <= 599); }

}  // namespace rumo::objectstorage
