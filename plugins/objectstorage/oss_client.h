// A small object-storage client: signed uploads and downloads of single
// objects over HTTP/1.1, streaming from and to local files. Uploads above a
// threshold go in parts, several at once; idempotent requests are retried
// after transient failures; downloads continue where an earlier attempt
// stopped.
//
// Every client has its own connections; nothing is shared between clients,
// so each transfer can run on its own thread with a client of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "plugins/objectstorage/http_session.h"
#include "plugins/objectstorage/progress.h"
#include "plugins/objectstorage/retry.h"
#include "plugins/objectstorage/signed_request.h"
#include "shell/base/status.h"

namespace rumo::objectstorage {

struct ClientOptions {
  // Connecting (name lookup, TCP and TLS handshakes) must finish within this.
  std::chrono::milliseconds connect_timeout{30'000};
  // A request fails when fewer than `min_bytes_per_second` move, both
  // directions together, for this long: a stalled or trickling read or
  // write, or response headers that do not come. Tests shorten the time;
  // the floor is meant to stay as it is.
  std::chrono::seconds stall_timeout{kStallTime};
  int64_t min_bytes_per_second = kMinBytesPerSecond;
  // Files larger than this are uploaded in parts.
  int64_t multipart_threshold = int64_t{64} << 20;
  // The smallest part; larger when the file would need more than max_parts.
  int64_t part_size = int64_t{8} << 20;
  int max_parts = 10'000;
  // Parts in flight at once.
  int parallel_parts = 4;
  // For GET, DELETE, whole PUTs and parts after a transient failure.
  RetryOptions retry;

  // The defaults, except that a test run may lower the multipart sizes
  // with RUMO_OSS_TEST_MULTIPART_THRESHOLD and RUMO_OSS_TEST_PART_SIZE
  // (bytes), so that small files go in parts. Nothing else reads them.
  static ClientOptions FromEnvironment();

  HttpTimeouts timeouts() const { return {connect_timeout, stall_timeout, min_bytes_per_second}; }
};

// The size of each part (the last may be shorter) for a file of `size`.
int64_t PartSizeFor(int64_t size, const ClientOptions& options);

class OssBucket;

class OssClient {
 public:
  // Fails for an endpoint that cannot be parsed or has no host, and for a
  // region that is not a region's name. Without a region (empty) it is
  // taken from an endpoint of the form oss-<region>[-internal].aliyuncs.com;
  // a client with a region signs with version 4, one without with version 1.
  static Result<OssClient> Create(std::string_view endpoint, std::string access_key_id,
                                  std::string access_key_secret, ClientOptions options = {},
                                  std::string_view region = "");

  // The region requests are signed for; empty: version 1 signatures.
  const std::string& region() const { return signer_.region; }

  // Checks the bucket name and binds a copy of this client to it.
  Result<OssBucket> Bucket(std::string_view name) const;

 private:
  friend class OssBucket;
  OssClient(Signer signer, ClientOptions options) : signer_(std::move(signer)), options_(options) {}

  Signer signer_;
  ClientOptions options_;
};

class OssBucket {
 public:
  // Both transfers refuse an empty key before anything else happens.

  // Uploads the file as `key`: one PUT up to the multipart threshold, parts
  // above it. The service must answer 200 and, when it sends its CRC-64 of
  // the object (of each part), agree with ours.
  Status PutObjectFromFile(std::string_view key, const std::string& file_path, ProgressListener& listener) const;

  // GETs `key` into `file_path` + ".temp" (0664 before the umask),
  // continuing an earlier attempt's ".temp" file when the object is
  // unchanged; checks the whole file's CRC-64 when the service sends one,
  // then renames it to `file_path`.
  Status GetObjectToFile(std::string_view key, const std::string& file_path, ProgressListener& listener) const;

 private:
  friend class OssClient;
  OssBucket(OssClient client, std::string name) : client_(std::move(client)), name_(std::move(name)) {}

  OssClient client_;
  std::string name_;
};

}  // namespace rumo::objectstorage
