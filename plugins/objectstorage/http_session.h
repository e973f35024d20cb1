// One transfer's HTTP/1.1 requests through libcurl. A session keeps its
// connection open from one request to the next (the parts of an upload
// share it); nothing is shared between sessions.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plugins/objectstorage/curl_easy.h"
#include "plugins/objectstorage/service_response.h"
#include "shell/base/status.h"

namespace rumo::objectstorage {

// A transfer slower than this over the stall time fails: a server that
// trickles a byte now and then would otherwise hold it without end.
inline constexpr int64_t kMinBytesPerSecond = 256;
inline constexpr std::chrono::seconds kStallTime{60};

struct HttpTimeouts {
  // Connecting (name lookup, TCP and TLS handshakes) must finish within this.
  std::chrono::milliseconds connect{30'000};
  // A request fails when fewer than `min_bytes_per_second` move, both
  // directions together, for this long: a stalled or trickling read or
  // write, or response headers that do not come.
  std::chrono::milliseconds stall{kStallTime};
  int64_t min_bytes_per_second = kMinBytesPerSecond;
};

// What goes over the wire, signed and ready.
struct HttpRequest {
  std::string method;  // GET, HEAD, PUT, POST or DELETE
  std::string url;
  std::vector<std::string> header_lines;  // "Name: value"
  // PUT and POST send a body of this many bytes (0 included).
  int64_t content_length = 0;
};

// The body a PUT or POST sends.
class RequestBody {
 public:
  virtual ~RequestBody() = default;
  // The next piece into `buffer`: its length, 0 at the end, -1 after a
  // failure (which the body keeps to report).
  virtual ptrdiff_t Read(char* buffer, size_t capacity) = 0;
};

// Where the body of a successful (2xx) answer goes.
class ResponseBody {
 public:
  virtual ~ResponseBody() = default;
  // Called once, before the first byte of the body (or after an empty
  // one), with the head and the body's announced length (-1: none).
  // False ends the request.
  virtual bool Begin(const ResponseSummary& head, int64_t content_length) = 0;
  // False ends the request.
  virtual bool Write(const char* data, size_t size) = 0;
};

struct HttpResult {
  // Set when no whole answer came: "METHOD URL: the HTTP stack's text".
  std::optional<Error> transport_error;
  // The failure might pass on another attempt (a refused or dropped
  // connection, a time-out); never set when a body callback or the cancel
  // flag ended the request.
  bool transient = false;
  ResponseSummary response;  // its body: that of a failed answer, up to 1 MiB
  std::optional<uint64_t> server_crc;
  // The answer said where its body ends (a Content-Length, or chunks, whose
  // last one the HTTP stack insists on), so a body cut short failed the
  // request. False when only the closing connection ended it: then a cut
  // looks like the end.
  bool body_end_known = false;
};

// Failures of the connection that another attempt may get past: name
// lookup, connecting, TLS handshake, time-outs, a connection dropped while
// sending or receiving.
bool IsTransientTransportError(CURLcode code);

class HttpSession {
 public:
  explicit HttpSession(HttpTimeouts timeouts) : timeouts_(timeouts) {}

  // Sends `request`; a PUT or POST reads its body from `body`. The body of
  // a 2xx answer goes to `sink` (discarded when null). A set `cancel` flag
  // ends the request soon.
  HttpResult Perform(const HttpRequest& request, RequestBody* body, ResponseBody* sink,
                     const std::atomic<bool>* cancel = nullptr);

 private:
  HttpTimeouts timeouts_;
  CurlEasy curl_;
};

}  // namespace rumo::objectstorage
