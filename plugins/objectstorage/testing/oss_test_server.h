// Runs testdata/oss_test_server.py for a test: a loopback object store over
// HTTP and HTTPS that checks every request's signature and records it.
#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <string>

namespace rumo::objectstorage::test_kit {

// The key pair the test server accepts.
inline constexpr const char* kTestAccessKeyId = "test-key-id";
inline constexpr const char* kTestAccessKeySecret = "test-key-secret";

class OssTestServer {
 public:
  // Starts the server with its files under `directory`; aborts the test
  // program when it cannot.
  explicit OssTestServer(const std::string& directory);
  ~OssTestServer();
  OssTestServer(const OssTestServer&) = delete;
  OssTestServer& operator=(const OssTestServer&) = delete;

  int http_port() const { return http_port_; }
  int https_port() const { return https_port_; }
  // The test CA that signed the server's certificate.
  const std::string& ca_file() const { return ca_file_; }

  // Every object request so far, oldest first.
  nlohmann::json Requests() const;
  // The most recent object request.
  nlohmann::json LastRequest() const;
  // {"uploads": multipart uploads in progress, "parts": parts they hold}.
  nlohmann::json Uploads() const;
  // Stores an object without going through the client.
  void Seed(const std::string& bucket, const std::string& key, const std::string& content) const;

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int http_port_ = 0;
  int https_port_ = 0;
  std::string ca_file_;
};

}  // namespace rumo::objectstorage::test_kit
