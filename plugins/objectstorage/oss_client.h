// A small object-storage client: signed PUT and GET of single objects over
// HTTP/1.1, streaming from and to local files.
//
// Every client has its own connection; nothing is shared between clients,
// so each transfer can run on its own thread with a client of its own.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "plugins/objectstorage/endpoint.h"
#include "plugins/objectstorage/progress.h"
#include "shell/status.h"

namespace rumo::objectstorage {

struct ClientOptions {
  // Connecting (name lookup, TCP and TLS handshakes) must finish within this.
  std::chrono::milliseconds connect_timeout{30'000};
  // A transfer fails when no byte moves in either direction for this long:
  // a stalled read or write, or response headers that do not come.
  std::chrono::seconds stall_timeout{60};
};

class OssBucket;

class OssClient {
 public:
  // Fails for an endpoint that cannot be parsed or has no host.
  static Result<OssClient> Create(std::string_view endpoint, std::string access_key_id,
                                  std::string access_key_secret, ClientOptions options = {});

  // Checks the bucket name and binds a copy of this client to it.
  Result<OssBucket> Bucket(std::string_view name) const;

 private:
  friend class OssBucket;
  OssClient(Endpoint endpoint, std::string access_key_id, std::string access_key_secret, ClientOptions options)
      : endpoint_(std::move(endpoint)),
        access_key_id_(std::move(access_key_id)),
        access_key_secret_(std::move(access_key_secret)),
        options_(options) {}

  Endpoint endpoint_;
  std::string access_key_id_;
  std::string access_key_secret_;
  ClientOptions options_;
};

class OssBucket {
 public:
  // Both transfers refuse an empty key before anything else happens.

  // PUTs the file's bytes as `key`; the service must answer 200 and, when it
  // sends its CRC-64 of the object, agree with ours.
  Status PutObjectFromFile(std::string_view key, const std::string& file_path, ProgressListener& listener) const;

  // GETs `key` into `file_path` + ".temp" (0664 before the umask), checks the
  // CRC-64 when the service sends one, then renames it to `file_path`.
  Status GetObjectToFile(std::string_view key, const std::string& file_path, ProgressListener& listener) const;

 private:
  friend class OssClient;
  OssBucket(OssClient client, std::string name) : client_(std::move(client)), name_(std::move(name)) {}

  OssClient client_;
  std::string name_;
};

}  // namespace rumo::objectstorage
