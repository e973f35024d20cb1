// What the client does beyond one request per transfer, against the
// loopback test server: version 4 signatures, uploads in parts, retries,
// and downloads that continue an earlier attempt.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <set>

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

// The ETag the test server gives an object stored whole: its MD5, quoted.
std::string EtagOf(const std::string& content) {
  // EVP_Digest sets `size` to the 16 bytes of an MD5, so the loop appends 32 hex digits and the
  // ETag is 34 characters with its quotes. The byte 0xA7 becomes "A7": 0xA7 >> 4 is 10, which
  // picks 'A', and 0xA7 & 0xF is 7. The digits are upper-case, and the tests compare this text
  // with the If-Match header character by character.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(content.data(), content.size(), digest, &size, EVP_md5(), nullptr);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string etag = "\"";
  for (unsigned int i = 0; i < size; ++i) {
    etag += kHex[digest[i] >> 4];
    etag += kHex[digest[i] & 0xF];
  }
  return etag + "\"";
}

// Data events rise, each by its step, and end at `total`; one start first
// and one completion last when `bracketed`.
void ExpectSteadyProgress(const std::vector<ProgressEvent>& events, int64_t total, bool bracketed) {
  // An ASSERT in a helper leaves only the helper, so the calling test goes on after it. It has to
  // come first because front() and back() on an empty vector are undefined.
  ASSERT_FALSE(events.empty());
  size_t begin = 0, end = events.size();
  if (bracketed) {
    EXPECT_EQ(events.front().kind, ProgressEventKind::kStarted);
    EXPECT_EQ(events.back().kind, ProgressEventKind::kCompleted);
    begin = 1;
    end = events.size() - 1;
  }
  // Carries the last seen count from event to event. Steps of 100 and 50 must report 100 and then
  // 150. A retry that started its count again, or counted the same bytes twice, breaks this sum at
  // the event where it happens.
  int64_t consumed = 0;
  for (size_t i = begin; i < end; ++i) {
    EXPECT_EQ(events[i].kind, ProgressEventKind::kTransferred) << i;
    EXPECT_GT(events[i].step, 0) << i;
    EXPECT_EQ(events[i].consumed, consumed + events[i].step) << i;
    EXPECT_EQ(events[i].total, total) << i;
    consumed = events[i].consumed;
  }
  // Catches a missing tail, which the loop can't: it accepts a sequence that rises correctly but
  // stops early.
  EXPECT_EQ(consumed, total);
}

// Gives each test its own directory and key. All tests share one server and its records, so exact
// request counts hold only because Requests() picks out those under key_. Tests that loop append
// "+" to key_ after each round for the same reason: the next round then starts with no requests of
// its own.
class OssTransfersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The result isn't needed here. The first call starts the server and sets SSL_CERT_FILE, which
    // must be done before a test builds a client that connects over TLS.
    SharedServer();
    dir_ = test_kit::MakeScratchDir();
    // Keys of their own per test, so that the server's records tell them apart.
    key_ = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/object.bin";
  }

  // Small limits, so that files of a few hundred kilobytes already go up in parts. With parts of
  // 131,072 bytes, a file of 700,000 bytes makes six (five full ones and a rest) and one of
  // 500,000 makes four.
  static ClientOptions PartOptions() {
    ClientOptions options = test_kit::QuickRetries();
    options.multipart_threshold = 200 * 1024;
    options.part_size = 128 * 1024;
    return options;
  }

  // Builds a new client for each call. EXPECT is used because ASSERT can't stand in a function
  // that returns a value. The bucket is moved out and used after the local client is gone, so it
  // must not depend on that object staying alive.
  OssBucket Bucket(const std::string& name, ClientOptions options = test_kit::QuickRetries(),
                   const std::string& region = "", const std::string& endpoint = "") {
    auto client = OssClient::Create(endpoint.empty() ? IpEndpoint() : endpoint, test_kit::kTestAccessKeyId,
                                    test_kit::kTestAccessKeySecret, options, region);
    EXPECT_TRUE(client) << client.error().message();
    auto bucket = client->Bucket(name);
    EXPECT_TRUE(bucket) << bucket.error().message();
    return std::move(*bucket);
  }
  // An IP address makes the client put the bucket in the path instead of the host name, so bucket
  // names need no name lookup.
  std::string IpEndpoint() { return "127.0.0.1:" + std::to_string(SharedServer().http_port()); }

  // This test's requests, oldest first.
  std::vector<nlohmann::json> Requests() {
    std::vector<nlohmann::json> mine;
    for (const auto& request : SharedServer().Requests()) {
      if (request["key"] == key_) mine.push_back(request);
    }
    return mine;
  }
  // Of them, the attempts at part `number`.
  size_t PartAttempts(int number) {
    size_t count = 0;
    for (const auto& request : Requests()) {
      // Each comparison adds 0 or 1. The POSTs that start and complete an upload drop out by their
      // method, and a PUT of a whole object by the empty default for partNumber, which equals no
      // number.
      count += request["method"] == "PUT" && request["query"].value("partNumber", "") == std::to_string(number);
    }
    return count;
  }
  // The question to the server names no bucket or key, unlike Requests(), so this belongs after
  // the transfer under test has returned.
  void ExpectNoUploadLeft() {
    auto uploads = SharedServer().Uploads();
    EXPECT_EQ(uploads["uploads"], 0) << uploads.dump();
    EXPECT_EQ(uploads["parts"], 0) << uploads.dump();
  }

  std::string dir_;
  std::string key_;
};

TEST_F(OssTransfersTest, VersionFourWithARegionVersionOneWithout) {
  const std::string content = PatternContent(150'000);
  WriteFile(dir_ + "/up.bin", content);
  // With a host name the bucket goes in front of it, as in v4-bucket.localhost, so this round
  // covers that form of address as well as TLS.
  const std::string https = "https://localhost:" + std::to_string(SharedServer().https_port());
  for (const std::string& endpoint : {IpEndpoint(), https}) {
    SCOPED_TRACE(endpoint);
    // Buckets named v4-* refuse version 1, as the service's newer buckets do.
    RecordingListener listener;
    // The empty region selects version 1, since neither endpoint names a region the client could
    // derive. The refusal must reach the caller with the server's own message in it.
    Status refused = Bucket("v4-bucket", test_kit::QuickRetries(), "", endpoint)
                         .PutObjectFromFile(key_, dir_ + "/up.bin", listener);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message().find("version 1 signatures are not accepted"), std::string::npos)
        << refused.error().message();
    EXPECT_EQ(SharedServer().LastRequest()["signature"], "v1");

    // Same bucket, file and endpoint as the refused attempt: the region is the only difference,
    // and it alone switches the client to version 4.
    OssBucket bucket = Bucket("v4-bucket", test_kit::QuickRetries(), "cn-test", endpoint);
    Status put = bucket.PutObjectFromFile(key_, dir_ + "/up.bin", listener);
    ASSERT_TRUE(put) << put.error().message();
    auto request = SharedServer().LastRequest();
    EXPECT_EQ(request["problem"], nullptr) << request.dump();
    EXPECT_EQ(request["signature"], "v4");
    EXPECT_EQ(request["region"], "cn-test");
    Status got = bucket.GetObjectToFile(key_, dir_ + "/down.bin", listener);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(ReadFile(dir_ + "/down.bin"), content);
    EXPECT_EQ(SharedServer().LastRequest()["signature"], "v4");
  }
  // Without a region, other buckets still take version 1.
  RecordingListener listener;
  ASSERT_TRUE(Bucket("bucket").PutObjectFromFile(key_, dir_ + "/up.bin", listener));
  EXPECT_EQ(SharedServer().LastRequest()["signature"], "v1");
  EXPECT_EQ(SharedServer().LastRequest()["problem"], nullptr);
}

TEST_F(OssTransfersTest, LargeFilesGoInPartsSeveralAtOnce) {
  const std::string content = PatternContent((1 << 20) + 17);  // 9 parts of 128 KiB, the last 17 bytes
  WriteFile(dir_ + "/big.bin", content);
  for (const std::string region : {"", "cn-test"}) {
    SCOPED_TRACE(region.empty() ? "version 1" : "version 4");
    RecordingListener listener;
    Status put = Bucket("bucket", PartOptions(), region).PutObjectFromFile(key_, dir_ + "/big.bin", listener);
    ASSERT_TRUE(put) << put.error().message();
    ExpectSteadyProgress(listener.events(), static_cast<int64_t>(content.size()), true);

    std::vector<nlohmann::json> requests = Requests();
    // One POST that starts the upload, nine PUTs and one POST that completes it. An extra request
    // would mean that a part was repeated.
    ASSERT_EQ(requests.size(), 11u);
    EXPECT_EQ(requests.front()["method"], "POST");
    EXPECT_TRUE(requests.front()["query"].contains("uploads"));
    EXPECT_EQ(requests.front()["headers"]["Content-Type"], "application/octet-stream");
    EXPECT_EQ(requests.back()["method"], "POST");
    // Taken from the completion, then compared with each part, so parts and completion are shown
    // to belong to one upload.
    const std::string upload_id = requests.back()["query"]["uploadId"];
    // A set, because parts sent at the same time reach the server in no fixed order. Only the
    // first and last requests have a known place: parts need the upload id from the first, and the
    // completion needs the parts.
    std::set<std::string> numbers;
    std::set<int> ports;
    for (const auto& request : requests) {
      EXPECT_EQ(request["problem"], nullptr) << request.dump();
      EXPECT_EQ(request["signature"], region.empty() ? "v1" : "v4");
      if (request["method"] != "PUT") continue;
      EXPECT_EQ(request["query"]["uploadId"], upload_id);
      numbers.insert(request["query"]["partNumber"].get<std::string>());
      // A connection keeps its client port while it is reused, so nine parts sent over a single
      // connection would leave one entry here. Two or more entries show that several connections
      // carried parts.
      ports.insert(request["client_port"].get<int>());
    }
    EXPECT_EQ(numbers, (std::set<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_GE(ports.size(), 2u) << "the parts went one after another, on one connection";
    ExpectNoUploadLeft();

    Status got = Bucket("bucket").GetObjectToFile(key_, dir_ + "/back.bin", listener);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(ReadFile(dir_ + "/back.bin"), content);
    // A new key for the second round; otherwise Requests() would return the first round's 11
    // requests too.
    key_ += "+";
  }
}

TEST_F(OssTransfersTest, PartsThatFailOnceAreSentAgain) {
  // Part 2 answers 500 once, part 3's connection is dropped once.
  const std::string content = PatternContent(700'000);
  WriteFile(dir_ + "/big.bin", content);
  RecordingListener listener;
  Status put = Bucket("flaky", PartOptions()).PutObjectFromFile(key_, dir_ + "/big.bin", listener);
  ASSERT_TRUE(put) << put.error().message();
  // Only the failed parts may go again. Part 1 stays at one attempt, which shows that the upload
  // as a whole was not restarted.
  EXPECT_EQ(PartAttempts(1), 1u);
  EXPECT_EQ(PartAttempts(2), 2u);
  EXPECT_EQ(PartAttempts(3), 2u);
  // Parts 2 and 3 travelled twice, yet their bytes may count once. If the failed attempts stayed
  // in the count, it would run past 700,000.
  ExpectSteadyProgress(listener.events(), static_cast<int64_t>(content.size()), true);
  ExpectNoUploadLeft();
  ASSERT_TRUE(Bucket("flaky").GetObjectToFile(key_, dir_ + "/back.bin", listener));
  EXPECT_EQ(ReadFile(dir_ + "/back.bin"), content);
}

TEST_F(OssTransfersTest, AnUploadThatFailsForGoodLeavesNoParts) {
  const std::string content = PatternContent(700'000);
  WriteFile(dir_ + "/big.bin", content);
  struct Case {
    std::string bucket;
    std::string text;
    size_t attempts;  // at part 2: four for a 500, one for a 403
  } cases[] = {
      {"part-fail", "oss: service returned error: StatusCode=500, ErrorCode=InternalError, "
                    "ErrorMessage=\"Please try again.\", RequestId=", 4},
      {"part-deny", "oss: service returned error: StatusCode=403, ErrorCode=AccessDenied, "
                    "ErrorMessage=\"You have no right to upload this part.\", RequestId=", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bucket);
    RecordingListener listener;
    Status put = Bucket(c.bucket, PartOptions()).PutObjectFromFile(key_, dir_ + "/big.bin", listener);
    ASSERT_FALSE(put);
    // rfind with position 0 tests for a prefix. The expected texts end at "RequestId=" because the
    // id that follows is not known beforehand.
    EXPECT_EQ(put.error().message().rfind(c.text, 0), 0u) << put.error().message();
    // PartOptions keeps the default of three retries, so a 500 is tried 1 + 3 = 4 times. A 403 is
    // not transient and gets a single attempt.
    EXPECT_EQ(PartAttempts(2), c.attempts);
    std::vector<nlohmann::json> requests = Requests();
    ASSERT_FALSE(requests.empty());
    // The abort has to be the very last request: a part still arriving after it would come too
    // late to be cleaned up with the upload.
    EXPECT_EQ(requests.back()["method"], "DELETE") << "the upload was not aborted";
    // The failure must also close the event sequence, with no data event from another part after
    // it.
    EXPECT_EQ(listener.events().back().kind, ProgressEventKind::kFailed);
    ExpectNoUploadLeft();
    key_ += "+";
  }
}

TEST_F(OssTransfersTest, TheCombinedChecksumIsCheckedAgainstTheCompletion) {
  const std::string content = PatternContent(500'000);
  WriteFile(dir_ + "/big.bin", content);
  RecordingListener listener;
  // The server reports the right checksum with its lowest bit flipped. The expected text names the
  // client's own value, so the test also shows that the checksums of the four parts combine to
  // Crc64 of the whole content.
  Status put = Bucket("complete-crc", PartOptions()).PutObjectFromFile(key_, dir_ + "/big.bin", listener);
  ASSERT_FALSE(put);
  const uint64_t crc = Crc64(content);
  EXPECT_EQ(put.error().message().rfind("oss: the crc of CompleteMultipartUpload is inconsistent, client " +
                                            std::to_string(crc) + " but server " + std::to_string(crc ^ 1) +
                                            "; request id is ",
                                        0),
            0u)
      << put.error().message();
}

TEST_F(OssTransfersTest, AWholePutIsSentAgainAfterA500OrA429) {
  const std::string content = PatternContent(100'000);
  WriteFile(dir_ + "/small.bin", content);
  for (const std::string bucket : {"flaky", "busy"}) {
    SCOPED_TRACE(bucket);
    RecordingListener listener;
    Status put = Bucket(bucket).PutObjectFromFile(key_, dir_ + "/small.bin", listener);
    ASSERT_TRUE(put) << put.error().message();
    // The failed attempt and the one that succeeds. The default options send these 100,000 bytes
    // as one request, so no others are expected.
    EXPECT_EQ(Requests().size(), 2u);
    // The progress has to read as one transfer: one start, one completion and each byte counted
    // once, even though the body may have been sent in both attempts.
    ExpectSteadyProgress(listener.events(), static_cast<int64_t>(content.size()), true);
    key_ += "+";
  }
}

TEST_F(OssTransfersTest, ADroppedOrRefusedDownloadResumesWithARange) {
  const std::string content = PatternContent(300'000);
  for (const std::string bucket : {"flaky", "busy"}) {
    SCOPED_TRACE(bucket);
    SharedServer().Seed(bucket, key_, content);
    RecordingListener listener;
    Status got = Bucket(bucket).GetObjectToFile(key_, dir_ + "/out.bin", listener);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(ReadFile(dir_ + "/out.bin"), content);
    // The download is collected in these two files beside the target. Once it succeeds neither may
    // remain, or a later download would take them for an unfinished attempt.
    EXPECT_FALSE(FileExists(dir_ + "/out.bin.temp"));
    EXPECT_FALSE(FileExists(dir_ + "/out.bin.temp.etag"));
    // Not bracketed, because a download is expected to report data events only. Both attempts
    // together must form a single rise to 300,000.
    ExpectSteadyProgress(listener.events(), static_cast<int64_t>(content.size()), false);
    std::vector<nlohmann::json> requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    if (bucket == "flaky") {
      // Dropped half-way: the second GET asks for the rest of the same object.
      EXPECT_EQ(requests[1]["headers"]["Range"], "bytes=150000-");
      // Ties the rest to the bytes already held: if the object had changed in between, the server
      // would answer 412 instead of sending bytes of another version.
      EXPECT_EQ(requests[1]["headers"]["If-Match"], EtagOf(content));
    } else {
      EXPECT_FALSE(requests[1]["headers"].contains("Range"));  // nothing had come
    }
    key_ += "+";
  }
}

// Plays the second run of a program whose first run died during a download. The file names written
// here must be the ones the client itself uses, the target's path with ".temp" and ".temp.etag"
// added; otherwise the client finds nothing to continue.
class EarlierAttemptTest : public OssTransfersTest {
 protected:
  // What a download killed mid-way leaves: the first bytes and their ETag.
  void LeaveEarlierAttempt(const std::string& bytes, const std::string& etag) {
    WriteFile(dir_ + "/out.bin.temp", bytes);
    // An empty ETag writes no file but doesn't remove one either. In a loop, the case without an
    // ETag depends on the round before having cleaned up, which ExpectDone checks.
    if (!etag.empty()) WriteFile(dir_ + "/out.bin.temp.etag", etag);
  }
  Status Download(const std::string& bucket = "bucket") {
    // A new listener for each download keeps the events of earlier rounds out of the progress
    // checks.
    listener_ = std::make_unique<RecordingListener>();
    return Bucket(bucket).GetObjectToFile(key_, dir_ + "/out.bin", *listener_);
  }
  void ExpectDone(const std::string& content) {
    EXPECT_EQ(ReadFile(dir_ + "/out.bin"), content);
    EXPECT_FALSE(FileExists(dir_ + "/out.bin.temp"));
    EXPECT_FALSE(FileExists(dir_ + "/out.bin.temp.etag"));
  }
  std::unique_ptr<RecordingListener> listener_;
};

TEST_F(EarlierAttemptTest, TheRestIsAskedForWhenTheObjectIsUnchanged) {
  const std::string content = PatternContent(300'000);
  SharedServer().Seed("bucket", key_, content);
  LeaveEarlierAttempt(content.substr(0, 100'000), EtagOf(content));
  Status got = Download();
  ASSERT_TRUE(got) << got.error().message();
  ExpectDone(content);
  std::vector<nlohmann::json> requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  // Offsets count from zero, so after 100,000 kept bytes the first one missing is number 100,000.
  EXPECT_EQ(requests[0]["headers"]["Range"], "bytes=100000-");
  EXPECT_EQ(requests[0]["headers"]["If-Match"], EtagOf(content));
  // Progress counts the kept bytes: it starts past them, ends at the size.
  auto events = listener_->events();
  ASSERT_FALSE(events.empty());
  // ExpectSteadyProgress doesn't fit here, since it expects counting to begin at zero. The first
  // event already includes the 100,000 kept bytes plus its own step.
  EXPECT_GT(events.front().consumed, 100'000);
  EXPECT_EQ(events.front().total, 300'000);
  EXPECT_EQ(events.back().consumed, 300'000);
}

TEST_F(EarlierAttemptTest, AChangedObjectIsDownloadedWhole) {
  const std::string old_content = PatternContent(300'000);
  const std::string new_content = "new " + PatternContent(200'000);
  SharedServer().Seed("bucket", key_, new_content);
  // The kept 250,000 bytes are more than the new object's 200,004. If the second answer were
  // written over them without cutting the file, old bytes would remain at the end and ExpectDone
  // would fail.
  LeaveEarlierAttempt(old_content.substr(0, 250'000), EtagOf(old_content));
  Status got = Download();
  ASSERT_TRUE(got) << got.error().message();
  ExpectDone(new_content);
  std::vector<nlohmann::json> requests = Requests();
  ASSERT_EQ(requests.size(), 2u);  // 412, then the whole object
  EXPECT_EQ(requests[0]["headers"]["If-Match"], EtagOf(old_content));
  EXPECT_FALSE(requests[1]["headers"].contains("Range"));
  EXPECT_FALSE(requests[1]["headers"].contains("If-Match"));
}

TEST_F(EarlierAttemptTest, WholeObjectAgainWhenTheRangeCannotServe) {
  const std::string content = PatternContent(200'000);
  struct Case {
    std::string name, bucket, kept, etag;
    // 1 where the first answer already brings the whole object, 2 where the ranged request is
    // refused or its answer can't be used and a plain GET follows.
    size_t requests;
  } cases[] = {
      // All bytes were kept (killed before the rename): 416, then the whole.
      {"nothing left to ask", "bucket", content, EtagOf(content), 2},
      // Nothing proves the kept bytes belong to the object: no range asked.
      {"no ETag file", "bucket", content.substr(0, 50'000), "", 1},
      // A server that ignores ranges answers 200 with the whole object.
      {"range ignored", "no-range", content.substr(0, 50'000), EtagOf(content), 1},
      // Another range than the one asked for cannot continue the file.
      {"other range", "wrong-range", content.substr(0, 50'000), EtagOf(content), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedServer().Seed(c.bucket, key_, content);
    LeaveEarlierAttempt(c.kept, c.etag);
    Status got = Download(c.bucket);
    ASSERT_TRUE(got) << got.error().message();
    ExpectDone(content);
    EXPECT_EQ(Requests().size(), c.requests);
    // Here counting starts at zero again in every case, because the kept bytes were thrown away
    // and the whole object was fetched.
    ExpectSteadyProgress(listener_->events(), static_cast<int64_t>(content.size()), false);
    key_ += "+";
  }
}

TEST_F(EarlierAttemptTest, TheRestWithoutALengthIsHeldAgainstTheTotal) {
  // Neither answer has a Content-Length, chunks or a CRC-64: the total in
  // the Content-Range is what tells the rest cut short from the whole rest.
  const std::string content = PatternContent(200'000);
  struct Case {
    std::string bucket, error_start;  // empty: the download succeeds
  } cases[] = {
      {"close-whole-nocrc", ""},
      // 35 % of the 150,000 bytes asked for.
      {"close-cut-nocrc", "oss: service announced an object of 200000 bytes (Content-Range: bytes "
                          "50000-199999/200000) but the download holds 102500, RequestId = "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bucket);
    SharedServer().Seed(c.bucket, key_, content);
    LeaveEarlierAttempt(content.substr(0, 50'000), EtagOf(content));
    // An older file at the target shows both outcomes: success replaces it, and failure must leave
    // it untouched.
    WriteFile(dir_ + "/out.bin", "old file");
    Status got = Download(c.bucket);
    std::vector<nlohmann::json> requests = Requests();
    // One request in both cases, so the cut answer is reported as an error at once. The 50,000
    // kept bytes and the 52,500 received make the 102,500 named in the message.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["headers"]["Range"], "bytes=50000-");
    if (c.error_start.empty()) {
      EXPECT_TRUE(got) << got.error().message();
      ExpectDone(content);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message().rfind(c.error_start, 0), 0u) << got.error().message();
      EXPECT_EQ(ReadFile(dir_ + "/out.bin"), "old file");
    }
    key_ += "+";
  }
}

TEST_F(EarlierAttemptTest, APartOfTheObjectNeverStandsForTheWhole) {
  // Neither server sends a CRC-64 to catch it: the status and the
  // Content-Range must.
  const std::string content = PatternContent(200'000);
  struct Case {
    std::string name, bucket, kept, etag, error_start;
  } cases[] = {
      // 206 with the first half to a request that asked for no range.
      {"206 without a range asked", "partial", "", "",
       "oss: service answered 206 Partial Content to a request for the whole object (Content-Range: bytes "
       "0-99999/200000), RequestId = "},
      // The rest, under a total that is not the size the file ends with.
      {"another total than the bytes written", "short-range", content.substr(0, 50'000), EtagOf(content),
       "oss: service announced an object of 201000 bytes (Content-Range: bytes 50000-199999/201000) but the "
       "download holds 200000, RequestId = "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedServer().Seed(c.bucket, key_, content);
    // With nothing kept there are no files to continue from, so the client asks for the whole
    // object and a 206 is an answer it did not ask for.
    if (!c.kept.empty()) LeaveEarlierAttempt(c.kept, c.etag);
    WriteFile(dir_ + "/out.bin", "old file");
    Status got = Download(c.bucket);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message().rfind(c.error_start, 0), 0u) << got.error().message();
    EXPECT_EQ(ReadFile(dir_ + "/out.bin"), "old file");
    // Both files must go, so that the next download doesn't continue from bytes that failed the
    // check.
    EXPECT_FALSE(FileExists(dir_ + "/out.bin.temp"));
    EXPECT_FALSE(FileExists(dir_ + "/out.bin.temp.etag"));
    EXPECT_EQ(Requests().size(), 1u);  // not a failure another attempt gets past
    key_ += "+";
  }
}

TEST_F(EarlierAttemptTest, AWrongChecksumRemovesBothFiles) {
  // Kept bytes that are not the object's, under its ETag: the whole file's
  // checksum catches them.
  const std::string content = PatternContent(200'000);
  SharedServer().Seed("bucket", key_, content);
  // The ETag is the right one, so the server grants the range from 80,000 on and the file ends
  // with the right size. Only the checksum over the whole file can tell that its start is wrong.
  LeaveEarlierAttempt(std::string(80'000, 'x'), EtagOf(content));
  WriteFile(dir_ + "/out.bin", "old file");
  Status got = Download();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message().rfind("oss: the crc of GetObjectToFile is inconsistent", 0), 0u)
      << got.error().message();
  EXPECT_EQ(ReadFile(dir_ + "/out.bin"), "old file");
  // If these stayed, the next download would continue from the same wrong bytes and fail in the
  // same way.
  EXPECT_FALSE(FileExists(dir_ + "/out.bin.temp"));
  EXPECT_FALSE(FileExists(dir_ + "/out.bin.temp.etag"));
}

}  // namespace
}  // namespace rumo::objectstorage
