#include "plugins/objectstorage/http_session.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace rumo::objectstorage {

namespace {

// The largest piece read from a request body at a time, and the receive
// buffer (curl hands the body on in pieces of at most this size).
constexpr long kUploadPieceSize = 128 * 1024;
constexpr long kDownloadBufferSize = 128 * 1024;
// An error document is small, but a long message or a service that adds
// detail may pass 64 KiB; a body longer than this is not one.
constexpr size_t kMaxErrorBodySize = 1024 * 1024;

struct Exchange {
  HttpResult result;
  ResponseBody* sink = nullptr;
  RequestBody* body = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  CURL* curl = nullptr;
  bool begun = false;
  bool sink_refused = false;

  bool BeginSink() {
    begun = true;
    if (sink == nullptr) return true;
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return sink->Begin(result.response, length < 0 ? -1 : static_cast<int64_t>(length));
  }

  bool OnBody(const char* data, size_t size) {
    ResponseSummary& response = result.response;
    // Only a successful answer carries what was asked for; any other keeps
    // its body (up to the cap) for the error text.
    if (!IsSuccessStatus(response.status)) {
      size_t room = kMaxErrorBodySize - std::min(kMaxErrorBodySize, response.body.size());
      response.body.append(data, std::min(room, size));
      return true;
    }
    if ((!begun && !BeginSink()) || (sink != nullptr && !sink->Write(data, size))) {
      sink_refused = true;
      return false;
    }
    return true;
  }
};

size_t HeaderCallback(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  ReadHeaderLine(std::string_view(data, size * count), exchange->result.response, exchange->result.server_crc);
  return size * count;
}

size_t WriteCallback(char* data, size_t size, size_t count, void* user) {
  return static_cast<Exchange*>(user)->OnBody(data, size * count) ? size * count : 0;
}

size_t ReadCallback(char* buffer, size_t size, size_t count, void* user) {
  ptrdiff_t n = static_cast<Exchange*>(user)->body->Read(buffer, size * count);
  return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
}

int ProgressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const std::atomic<bool>* cancel = static_cast<Exchange*>(user)->cancel;
  return cancel != nullptr && cancel->load(std::memory_order_relaxed) ? 1 : 0;
}

// Trust store: the system's, unless SSL_CERT_FILE or SSL_CERT_DIR name
// another, as OpenSSL-based programs read them.
void SetTrustStore(CURL* curl) {
  if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0') {
    curl_easy_setopt(curl, CURLOPT_CAINFO, file);
  }
  if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0') {
    curl_easy_setopt(curl, CURLOPT_CAPATH, dir);
  }
}

}  // namespace

bool IsTransientTransportError(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    // A reused connection found closed once the body had begun to go: curl
    // would send the request again on a new one but cannot rewind our body,
    // so the attempt fails; a fresh attempt sends it whole.
    case CURLE_SEND_FAIL_REWIND:
      return true;
    default:
      return false;
  }
}

HttpResult HttpSession::Perform(const HttpRequest& request, RequestBody* body, ResponseBody* sink,
                                const std::atomic<bool>* cancel) {
  EnsureCurlInitialized();
  Exchange exchange;
  const auto fail = [&](std::string cause) {
    exchange.result.transport_error = Error(request.method + " " + request.url + ": " + cause);
    return std::move(exchange.result);
  };
  if (!curl_) {
    curl_.reset(curl_easy_init());
    if (!curl_) return fail("cannot create an HTTP request handle");
  } else {
    curl_easy_reset(curl_.get());  // options only: the open connection stays
  }
  CURL* c = curl_.get();
  exchange.curl = c;
  exchange.sink = sink;
  exchange.body = body;
  exchange.cancel = cancel;

  CurlHeaders headers;
  for (const std::string& line : request.header_lines) {
    if (Status added = headers.Add(line); !added) return fail(added.error().message());
  }

  char error_text[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);  // keys like ".." stay as they are
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  SetTrustStore(c);

  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts_.connect.count()));
  // Fewer bytes than the floor a second, in both directions together, for
  // the stall time ends the request: this bounds a stalled or trickling
  // read or write, and the wait for the response head. curl counts in
  // whole seconds.
  const long stall_seconds = static_cast<long>(std::max<int64_t>(1, (timeouts_.stall.count() + 999) / 1000));
  const long min_speed = static_cast<long>(std::max<int64_t>(1, timeouts_.min_bytes_per_second));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, min_speed);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stall_seconds);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 0L);  // no limit on the whole transfer
  curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(c, CURLOPT_TCP_KEEPIDLE, 30L);
  curl_easy_setopt(c, CURLOPT_TCP_KEEPINTVL, 30L);
  curl_easy_setopt(c, CURLOPT_MAXAGE_CONN, 50L);
  curl_easy_setopt(c, CURLOPT_MAXCONNECTS, 100L);

  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, HeaderCallback);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteCallback);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kDownloadBufferSize);
  if (cancel != nullptr) {
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &exchange);
  }
  if (request.method == "PUT" || request.method == "POST") {
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.content_length));
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadCallback);
    curl_easy_setopt(c, CURLOPT_READDATA, &exchange);
    curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, kUploadPieceSize);
    if (request.method == "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "POST");
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    if (request.method == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    if (request.method == "DELETE") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "DELETE");
  }

  CURLcode code = curl_easy_perform(c);
  if (code == CURLE_OK) {
    if (IsSuccessStatus(exchange.result.response.status) && !exchange.begun && !exchange.BeginSink()) {
      exchange.sink_refused = true;
      return fail("the response could not be stored");
    }
    curl_off_t length = -1;
    curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    const long status = exchange.result.response.status;
    exchange.result.body_end_known = length >= 0 || exchange.result.response.chunked || request.method == "HEAD" ||
                                     status == 204 || status == 304;
    return std::move(exchange.result);
  }
  exchange.result.transient = !exchange.sink_refused && IsTransientTransportError(code);
  // A time-out once the request went out is the speed floor's; before, it
  // is the connect time-out's, whose text curl words well enough.
  long request_size = 0;
  curl_easy_getinfo(c, CURLINFO_REQUEST_SIZE, &request_size);
  if (code == CURLE_OPERATION_TIMEDOUT && request_size > 0) {
    return fail("transfer too slow: less than " + std::to_string(min_speed) + " bytes/s for " +
                std::to_string(stall_seconds) + " s");
  }
  return fail(error_text[0] != '\0' ? error_text : curl_easy_strerror(code));
}

}  // namespace rumo::objectstorage
