#include "plugins/objectstorage/oss_client.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "plugins/objectstorage/bucket_name.h"
#include "plugins/objectstorage/curl_easy.h"
#include "plugins/objectstorage/media_types.h"
#include "plugins/objectstorage/request_signer.h"
#include "plugins/objectstorage/service_response.h"
#include "plugins/objectstorage/transfer_files.h"
#include "plugins/objectstorage/user_agent.h"

namespace rumo::objectstorage {

namespace {

// The largest piece read from the file for sending, and the receive buffer
// (curl hands the body on in pieces of at most 16 KiB whatever its size).
constexpr long kUploadPieceSize = 128 * 1024;
constexpr long kDownloadBufferSize = 128 * 1024;
// An error document is small, but a long message or a service that adds
// detail may pass 64 KiB; a body longer than this is not one.
constexpr size_t kMaxErrorBodySize = 1024 * 1024;

// What one request learns of its response while it runs.
struct Exchange {
  ResponseSummary response;
  std::optional<uint64_t> server_crc;
  // Where the body of a successful response goes; null discards it.
  DownloadSink* sink = nullptr;
  CURL* curl = nullptr;

  void OnHeaderLine(std::string_view line) { ReadHeaderLine(line, response, server_crc); }

  bool OnBody(const char* data, size_t size) {
    // Only a successful answer carries the object; any other keeps its body
    // (up to the cap) for the error text.
    if (!IsSuccessStatus(response.status)) {
      size_t room = kMaxErrorBodySize - std::min(kMaxErrorBodySize, response.body.size());
      response.body.append(data, std::min(room, size));
      return true;
    }
    if (sink == nullptr) return true;
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return sink->Write(data, size, length < 0 ? 0 : static_cast<int64_t>(length));
  }
};

size_t HeaderCallback(char* data, size_t size, size_t count, void* user) {
  static_cast<Exchange*>(user)->OnHeaderLine(std::string_view(data, size * count));
  return size * count;
}

size_t WriteCallback(char* data, size_t size, size_t count, void* user) {
  return static_cast<Exchange*>(user)->OnBody(data, size * count) ? size * count : 0;
}

size_t ReadCallback(char* buffer, size_t size, size_t count, void* user) {
  ptrdiff_t n = static_cast<UploadSource*>(user)->Read(buffer, size * count);
  return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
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

struct Request {
  const char* method;  // "PUT" or "GET"
  ObjectAddress address;
  std::string content_type;  // empty: no Content-Type header
  int64_t content_length = 0;
};

class Call {
 public:
  Call(std::string_view access_key_id, std::string_view access_key_secret, const ClientOptions& options,
       Request request)
      : request_(std::move(request)),
        access_key_id_(access_key_id),
        access_key_secret_(access_key_secret),
        options_(options) {}

  // Runs the request; the body goes to `sink` (GET) or comes from `source` (PUT).
  Status Perform(Exchange& exchange, UploadSource* source) {
    EnsureCurlInitialized();
    CurlEasy curl(curl_easy_init());
    if (!curl) return Error("cannot create an HTTP request handle");
    CURL* c = curl.get();
    exchange.curl = c;

    CurlHeaders headers;
    if (Status built = BuildHeaders(headers); !built) return built;

    char error_text[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(c, CURLOPT_URL, request_.address.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);  // keys like ".." stay as they are
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    SetTrustStore(c);

    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
    // No byte in either direction for stall_timeout seconds ends the transfer:
    // this bounds each read and write, and the wait for the response head.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.stall_timeout.count()));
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
    if (source != nullptr) {
      curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
      curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request_.content_length));
      curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadCallback);
      curl_easy_setopt(c, CURLOPT_READDATA, source);
      curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, kUploadPieceSize);
    } else {
      curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }

    CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OK) return Status::Ok();
    std::string cause = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
    return Error(std::string(request_.method) + " " + request_.address.url + ": " + cause);
  }

 private:
  Status BuildHeaders(CurlHeaders& headers) const {
    const std::string date = HttpDate(std::time(nullptr));
    const std::string authorization = AuthorizationHeaderValue(
        access_key_id_, access_key_secret_,
        SignedParts{request_.method, "", request_.content_type, date, request_.address.resource});
    for (const std::string& line : {
             "Date: " + date,
             "Host: " + request_.address.host,
             "User-Agent: " + UserAgent(),
             "Content-Length: " + std::to_string(request_.content_length),
             "Authorization: " + authorization,
             // Headers curl would add on its own and the service does not need.
             std::string("Accept:"),
             std::string("Expect:"),
         }) {
      if (Status added = headers.Add(line); !added) return added;
    }
    if (!request_.content_type.empty()) return headers.Add("Content-Type: " + request_.content_type);
    return Status::Ok();
  }

  Request request_;
  std::string_view access_key_id_;
  std::string_view access_key_secret_;
  const ClientOptions& options_;
};

}  // namespace

Result<OssClient> OssClient::Create(std::string_view endpoint, std::string access_key_id,
                                    std::string access_key_secret, ClientOptions options) {
  auto parsed = ParseEndpoint(endpoint);
  if (!parsed) return parsed.error();
  return OssClient(std::move(*parsed), std::move(access_key_id), std::move(access_key_secret), options);
}

Result<OssBucket> OssClient::Bucket(std::string_view name) const {
  if (Status checked = CheckBucketName(name); !checked) return checked.error();
  return OssBucket(*this, std::string(name));
}

namespace {

// An empty key would address the bucket itself: a GET lists it and a PUT
// creates it, both validly signed.
Status CheckObjectKey(std::string_view key) {
  if (key.empty()) return Error("oss: object key must not be empty");
  return Status::Ok();
}

}  // namespace

Status OssBucket::PutObjectFromFile(std::string_view key, const std::string& file_path,
                                    ProgressListener& listener) const {
  if (Status checked = CheckObjectKey(key); !checked) return checked;
  auto source = UploadSource::Open(file_path, listener);
  if (!source) return source.error();
  Request request{"PUT", AddressObject(client_.endpoint_, name_, key),
                  UploadContentType(MediaTypeTable::System(), file_path, key), source->size()};

  Exchange exchange;
  const int64_t total = source->size();
  listener.ProgressChanged({0, total, 0, ProgressEventKind::kStarted});
  Call call(client_.access_key_id_, client_.access_key_secret_, client_.options_,
            std::move(request));
  Status performed = call.Perform(exchange, &*source);
  if (!performed) {
    listener.ProgressChanged({0, total, 0, ProgressEventKind::kFailed});
    return source->error() ? *source->error() : performed.error();
  }
  listener.ProgressChanged({total, total, 0, ProgressEventKind::kCompleted});

  if (IsFailureStatus(exchange.response.status)) return FailureStatusError(exchange.response);
  if (exchange.server_crc && *exchange.server_crc != source->crc()) {
    return CrcMismatchError("DoPutObject", source->crc(), *exchange.server_crc, exchange.response.request_id);
  }
  return CheckUploadStatus(exchange.response.status);
}

Status OssBucket::GetObjectToFile(std::string_view key, const std::string& file_path,
                                  ProgressListener& listener) const {
  if (Status checked = CheckObjectKey(key); !checked) return checked;
  DownloadSink sink(file_path, listener);
  Exchange exchange;
  exchange.sink = &sink;
  Call call(client_.access_key_id_, client_.access_key_secret_, client_.options_,
            Request{"GET", AddressObject(client_.endpoint_, name_, key), "", 0});
  Status performed = call.Perform(exchange, nullptr);
  if (sink.error()) return *sink.error();
  if (!performed) {
    listener.ProgressChanged({0, 0, 0, ProgressEventKind::kFailed});
    return performed;
  }
  if (!IsSuccessStatus(exchange.response.status)) return FailureStatusError(exchange.response);

  if (Status finished = sink.Finish(); !finished) return finished;
  if (exchange.server_crc && *exchange.server_crc != sink.crc()) {
    sink.Discard();
    return CrcMismatchError("GetObjectToFile", sink.crc(), *exchange.server_crc, exchange.response.request_id);
  }
  return sink.Commit();
}

}  // namespace rumo::objectstorage
