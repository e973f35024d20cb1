// The client against the loopback test server: what goes over the wire,
// the local files, the progress it reports, and how requests fail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "plugins/objectstorage/crc64.h"
#include "plugins/objectstorage/oss_client.h"
#include "plugins/objectstorage/oss_test_support.h"

namespace rumo::objectstorage {
namespace {

using test_kit::FileExists;
using test_kit::PatternContent;
using test_kit::ReadFile;
using test_kit::RecordingListener;
using test_kit::SharedServer;
using test_kit::WriteFile;

class OssClientTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test_kit::MakeScratchDir(); }

  OssBucket Bucket(const std::string& endpoint, const std::string& name,
                   ClientOptions options = test_kit::QuickRetries()) {
    auto client = OssClient::Create(endpoint, test_kit::kTestAccessKeyId, test_kit::kTestAccessKeySecret, options);
    EXPECT_TRUE(client) << client.error().message();
    auto bucket = client->Bucket(name);
    EXPECT_TRUE(bucket) << bucket.error().message();
    return std::move(*bucket);
  }
  std::string IpEndpoint() { return "127.0.0.1:" + std::to_string(SharedServer().http_port()); }
  // The URL of object "obj" in `bucket` at IpEndpoint().
  std::string IpEndpointUrl(const std::string& bucket) { return "http://" + IpEndpoint() + "/" + bucket + "/obj"; }

  std::string dir_;
};

TEST_F(OssClientTest, UploadReportsStartEachPieceAndCompletion) {
  const std::string content = PatternContent(1'000'000);
  WriteFile(dir_ + "/big.bin", content);
  RecordingListener listener;
  Status status = Bucket(IpEndpoint(), "bucket").PutObjectFromFile("pieces/big.bin", dir_ + "/big.bin", listener);
  ASSERT_TRUE(status) << status.error().message();

  auto events = listener.events();
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.front().kind, ProgressEventKind::kStarted);
  EXPECT_EQ(events.front().total, 1'000'000);
  EXPECT_EQ(events.back().kind, ProgressEventKind::kCompleted);
  int64_t consumed = 0;
  for (size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, ProgressEventKind::kTransferred);
    EXPECT_GT(events[i].step, 0);
    EXPECT_EQ(events[i].consumed, consumed + events[i].step);
    EXPECT_EQ(events[i].total, 1'000'000);
    consumed = events[i].consumed;
  }
  EXPECT_EQ(consumed, 1'000'000);
}

TEST_F(OssClientTest, DownloadReportsEachPieceAgainstContentLength) {
  const std::string content = PatternContent(700'000);
  SharedServer().Seed("bucket", "d/seeded.bin", content);
  RecordingListener listener;
  Status status = Bucket(IpEndpoint(), "bucket").GetObjectToFile("d/seeded.bin", dir_ + "/out.bin", listener);
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(ReadFile(dir_ + "/out.bin"), content);
  EXPECT_FALSE(FileExists(dir_ + "/out.bin.temp"));

  int64_t consumed = 0;
  for (const ProgressEvent& event : listener.events()) {
    EXPECT_EQ(event.kind, ProgressEventKind::kTransferred);
    EXPECT_EQ(event.total, 700'000);
    EXPECT_EQ(event.consumed, consumed + event.step);
    consumed = event.consumed;
  }
  EXPECT_EQ(consumed, 700'000);
}

TEST_F(OssClientTest, TempFileIsCreatedWithMode0664BeforeTheUmask) {
  SharedServer().Seed("bucket", "mode.txt", "mode");
  for (mode_t mask : {mode_t{0}, mode_t{022}}) {
    mode_t old = umask(mask);
    RecordingListener listener;
    std::string target = dir_ + "/mode-" + std::to_string(mask);
    Status status = Bucket(IpEndpoint(), "bucket").GetObjectToFile("mode.txt", target, listener);
    umask(old);
    ASSERT_TRUE(status) << status.error().message();
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0664 & ~mask);
  }
}

TEST_F(OssClientTest, LocalFileFailuresKeepTheSystemsText) {
  RecordingListener listener;
  OssBucket bucket = Bucket(IpEndpoint(), "bucket");
  Status missing = bucket.PutObjectFromFile("k", dir_ + "/missing.txt", listener);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "open " + dir_ + "/missing.txt: No such file or directory");

  SharedServer().Seed("bucket", "k2", "data");
  Status no_dir = bucket.GetObjectToFile("k2", dir_ + "/no/such/dir/out", listener);
  ASSERT_FALSE(no_dir);
  EXPECT_EQ(no_dir.error().message(), "open " + dir_ + "/no/such/dir/out.temp: No such file or directory");
}

TEST_F(OssClientTest, NetworkFailuresKeepTheHttpStacksText) {
  // Nothing listens on port 1 of loopback.
  RecordingListener listener;
  Status refused = Bucket("127.0.0.1:1", "bucket").GetObjectToFile("k", dir_ + "/out", listener);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message().rfind("GET http://127.0.0.1:1/bucket/k: ", 0), 0u)
      << refused.error().message();
  EXPECT_FALSE(FileExists(dir_ + "/out.temp"));
}

TEST_F(OssClientTest, AStalledResponseEndsTheTransfer) {
  ClientOptions options = test_kit::QuickRetries();
  options.stall_timeout = std::chrono::seconds(2);
  // One attempt: curl takes its stall for several seconds (its speed is an
  // average over the last seconds), and each retry would wait as long.
  // That timeouts are retried is covered apart.
  options.retry.max_retries = 0;
  RecordingListener listener;
  auto started = std::chrono::steady_clock::now();
  Status status = Bucket(IpEndpoint(), "stall", options).GetObjectToFile("k", dir_ + "/stalled", listener);
  auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().message().find("transfer too slow: less than 256 bytes/s for 2 s"), std::string::npos)
      << status.error().message();
  EXPECT_LT(waited, std::chrono::seconds(20));
  // The body had begun: its ".temp" file stays behind, the target never appears.
  EXPECT_TRUE(FileExists(dir_ + "/stalled.temp"));
  EXPECT_FALSE(FileExists(dir_ + "/stalled"));
}

TEST_F(OssClientTest, ADownloadSucceedsOnlyWhenItsEndCanBeTold) {
  // The close-* and chunked-* buckets send no Content-Length; their cut
  // variants send the first 7,000 bytes of 20,000 and close the connection.
  const std::string unchecked =
      "oss: the download cannot be checked: the service's answer had no Content-Length, no chunked body and no "
      "X-Oss-Hash-Crc64ecma, so its ";
  struct Case {
    std::string bucket;
    size_t size;
    std::string error_start;  // empty: the download succeeds
    bool temp_kept;           // after a failure
    std::chrono::seconds stall = ClientOptions().stall_timeout;
  } cases[] = {
      {"close-cut-nocrc", 20'000, unchecked + "7000 bytes may be only the start of the object, RequestId = ", true},
      // As sent: nothing tells this one from the cut one.
      {"close-whole-nocrc", 20'000, unchecked + "20000 bytes may be only the start of the object, RequestId = ", true},
      {"close-cut-crc", 20'000, "oss: the crc of GetObjectToFile is inconsistent, client ", false},
      {"close-whole-crc", 20'000, "", false},
      // The last, empty chunk marks the end.
      {"chunked-whole-nocrc", 20'000, "", false},
      {"chunked-cut-nocrc", 20'000, "GET " + IpEndpointUrl("chunked-cut-nocrc") + ": ", true},
      // 100 bytes a second: under the floor, whatever the window.
      {"dribble", 600, "GET " + IpEndpointUrl("dribble") + ": transfer too slow: less than 256 bytes/s for 1 s", true,
       std::chrono::seconds(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bucket);
    const std::string content = PatternContent(c.size);
    SharedServer().Seed(c.bucket, "obj", content);
    const std::string target = dir_ + "/" + c.bucket;
    WriteFile(target, "old file");
    ClientOptions options = test_kit::QuickRetries();
    options.stall_timeout = c.stall;
    // One attempt each: how failures are retried and resumed is covered apart.
    options.retry.max_retries = 0;
    RecordingListener listener;
    Status status = Bucket(IpEndpoint(), c.bucket, options).GetObjectToFile("obj", target, listener);
    if (c.error_start.empty()) {
      EXPECT_TRUE(status) << status.error().message();
      EXPECT_EQ(ReadFile(target), content);
      EXPECT_FALSE(FileExists(target + ".temp"));
      continue;
    }
    EXPECT_FALSE(status);
    if (status) continue;
    EXPECT_EQ(status.error().message().rfind(c.error_start, 0), 0u) << status.error().message();
    EXPECT_EQ(ReadFile(target), "old file");
    EXPECT_EQ(FileExists(target + ".temp"), c.temp_kept);
  }
}

TEST_F(OssClientTest, HttpsVerifiesTheServerAgainstTheTrustStore) {
  const std::string endpoint = "https://localhost:" + std::to_string(SharedServer().https_port());
  WriteFile(dir_ + "/tls.txt", "over TLS");
  RecordingListener listener;
  Status trusted = Bucket(endpoint, "tls-bucket").PutObjectFromFile("tls.txt", dir_ + "/tls.txt", listener);
  ASSERT_TRUE(trusted) << trusted.error().message();
  EXPECT_EQ(SharedServer().LastRequest()["scheme"], "https");

  // Without the test CA the same server is not trusted.
  std::string ca = getenv("SSL_CERT_FILE");
  setenv("SSL_CERT_FILE", "/dev/null", 1);
  const char* dir = getenv("SSL_CERT_DIR");
  std::string saved_dir = dir ? dir : "";
  setenv("SSL_CERT_DIR", dir_.c_str(), 1);
  Status untrusted = Bucket(endpoint, "tls-bucket").PutObjectFromFile("tls.txt", dir_ + "/tls.txt", listener);
  setenv("SSL_CERT_FILE", ca.c_str(), 1);
  if (dir) {
    setenv("SSL_CERT_DIR", saved_dir.c_str(), 1);
  } else {
    unsetenv("SSL_CERT_DIR");
  }
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().message().rfind("PUT https://tls-bucket.localhost:", 0), 0u)
      << untrusted.error().message();
}

TEST_F(OssClientTest, ADroppedTlsUploadFailsWithoutSignallingTheProcess) {
  // Writing to a connection the server has closed must give an error, not
  // SIGPIPE, also through TLS; the test program would die otherwise.
  const std::string endpoint = "https://127.0.0.1:" + std::to_string(SharedServer().https_port());
  WriteFile(dir_ + "/big.bin", PatternContent(8'000'000));
  RecordingListener listener;
  Status status = Bucket(endpoint, "drop").PutObjectFromFile("big.bin", dir_ + "/big.bin", listener);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message().rfind("PUT " + endpoint + "/drop/big.bin: ", 0), 0u)
      << status.error().message();
  EXPECT_EQ(listener.events().back().kind, ProgressEventKind::kFailed);
}

}  // namespace
}  // namespace rumo::objectstorage
