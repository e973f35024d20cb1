// The channel "aliossflutter" through the shell's real dispatcher, against
// the loopback test server.
#include "plugins/objectstorage/alioss_flutter_plugin.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <thread>

#include "plugins/objectstorage/crc64.h"
#include "plugins/objectstorage/event_json.h"
#include "plugins/objectstorage/oss_test_support.h"
#include "shell/testing/channel_harness.h"
#include "shell/testing/output_capture.h"

namespace rumo::objectstorage {
namespace {

using rumo::test_kit::ChannelHarness;
using rumo::test_kit::Reply;
using test_kit::FileExists;
using test_kit::PatternContent;
using test_kit::ReadFile;
using test_kit::SharedServer;
using test_kit::WriteFile;

constexpr const char* kChannel = "aliossflutter";

// The raw text is kept next to its parsed form because the tests need both: comparing `json` pins
// key order and escaping exactly, while `fields` lets a test read one value without caring about
// the rest.
struct Event {
  std::string method;
  std::string json;
  nlohmann::json fields;
};

class AliossFlutterPluginTest : public ::testing::Test {
 protected:
  // GoogleTest skips the test body when a fatal assertion fails in SetUp, so no test runs against
  // a harness that did not initialise. Each test gets its own fixture object, and so a plugin with
  // no stored endpoint or keys.
  void SetUp() override {
    SharedServer();
    dir_ = test_kit::MakeScratchDir();
    ASSERT_TRUE(harness_->Init(plugin_));
  }

  Reply Call(const std::string& method, const Value& arguments) { return harness_->Call(kChannel, method, arguments); }

  // The assertion needs a function returning void and leaves only this helper when it fails. The
  // calling test goes on, with its failure already recorded.
  void SecretInit(const std::string& endpoint) {
    Reply reply = Call("secretInit", ValueMap{{"endpoint", endpoint},
                                              {"accessKeyId", test_kit::kTestAccessKeyId},
                                              {"accessKeySecret", test_kit::kTestAccessKeySecret}});
    ASSERT_TRUE(reply.is_success());
  }
  // The form of the endpoint decides the addressing. A numeric host puts the bucket in the path,
  // as in "/bucket/key", while a name such as localhost puts it in the host, as in
  // "bucket.localhost". Without a scheme the requests go out over http.
  std::string HttpIp() { return "127.0.0.1:" + std::to_string(SharedServer().http_port()); }
  std::string HttpName() { return "localhost:" + std::to_string(SharedServer().http_port()); }
  std::string HttpsName() { return "https://localhost:" + std::to_string(SharedServer().https_port()); }

  Reply Upload(const std::string& bucket, const std::string& key, const std::string& file, const std::string& id = "7") {
    return Call("upload", ValueMap{{"id", id}, {"key", key}, {"bucket", bucket}, {"file", file}});
  }
  Reply Download(const std::string& bucket, const std::string& key, const std::string& path,
                 const std::string& id = "8") {
    return Call("download", ValueMap{{"id", id}, {"key", key}, {"bucket", bucket}, {"path", path}});
  }

  // Returns everything sent since the harness was created, not just the events of the latest call,
  // so a test that makes several calls must skip the earlier ones, as Capture does. Malformed JSON
  // makes parse throw, which GoogleTest reports as a failure.
  std::vector<Event> Events() {
    std::vector<Event> events;
    for (const auto& sent : harness_->Sent()) {
      EXPECT_EQ(sent.channel, kChannel);
      const std::string& json = sent.call.arguments.AsString();
      events.push_back({sent.call.method, json, nlohmann::json::parse(json)});
    }
    return events;
  }

  // The harness goes first, while `plugin_` still exists for its tasks, and then the remaining
  // threads are waited for. Members are destroyed only after TearDown, so no such thread is left
  // running when the plugin goes away.
  void TearDown() override {
    harness_.reset();
    test_kit::WaitForOtherThreadsToEnd();
  }

  // The plugin outlives the harness, whose tasks call into it.
  AliossFlutterPlugin plugin_{test_kit::QuickRetries()};
  // Held by pointer so that TearDown can destroy it early. It is also declared after `plugin_`, so
  // even plain member destruction, which runs in reverse order, would end the harness before the
  // plugin.
  std::unique_ptr<ChannelHarness> harness_ = std::make_unique<ChannelHarness>();
  std::string dir_;
};

// A transfer that fails: the "Error:" line on standard output, the failure
// event with the same text, then an error reply with it.
struct Failure {
  Reply reply;
  std::string output;
  // Only the events sent during the captured call, not the whole history that Events() returns.
  std::vector<Event> events;
};

TEST_F(AliossFlutterPluginTest, UploadThenDownloadKeysWithSlashesAndSpaces) {
  // Each row pairs an endpoint form with the host, path and scheme it must produce. In all of them
  // the slashes inside the key become %2F and the spaces %20, so the key stays a single path
  // segment.
  struct Case {
    std::string name;
    std::string endpoint;
    std::string host;  // the Host the server must see
    std::string path;  // the path the server must see
    std::string scheme;
  } cases[] = {
      {"path-style on an IP address", HttpIp(), HttpIp(), "/bucket/my%20dir%2Fsub%20dir%2Fa%20file.txt", "http"},
      {"virtual-host on a name", HttpName(), "bucket." + HttpName(), "/my%20dir%2Fsub%20dir%2Fa%20file.txt",
       "http"},
      {"virtual-host over HTTPS", HttpsName(), "bucket.localhost:" + std::to_string(SharedServer().https_port()),
       "/my%20dir%2Fsub%20dir%2Fa%20file.txt", "https"},
  };
  const std::string key = "my dir/sub dir/a file.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SecretInit(c.endpoint);
    // The case name makes the content differ from row to row. All rows share up.txt and down.txt,
    // so a file left by the previous row cannot pass for this one's result. In the first row the
    // name adds 27 bytes, giving a Content-Length of 300027.
    const std::string content = PatternContent(300'000) + c.name;
    WriteFile(dir_ + "/up.txt", content);

    Reply up = Upload("bucket", key, dir_ + "/up.txt");
    ASSERT_TRUE(up.is_success()) << up.message;
    EXPECT_TRUE(up.value.is_null());
    // This has to be read before the download below, whose GET then becomes the last request.
    auto put = SharedServer().LastRequest();
    EXPECT_EQ(put["method"], "PUT");
    EXPECT_EQ(put["problem"], nullptr) << put.dump();
    EXPECT_EQ(put["host"], c.host);
    EXPECT_EQ(put["path"], c.path);
    EXPECT_EQ(put["scheme"], c.scheme);
    EXPECT_EQ(put["headers"]["Content-Length"], std::to_string(content.size()));
    EXPECT_EQ(put["headers"]["Content-Type"], "text/plain");

    Reply down = Download("bucket", key, dir_ + "/down.txt");
    ASSERT_TRUE(down.is_success()) << down.message;
    EXPECT_EQ(ReadFile(dir_ + "/down.txt"), content);
    auto get = SharedServer().LastRequest();
    EXPECT_EQ(get["method"], "GET");
    EXPECT_EQ(get["problem"], nullptr) << get.dump();
    EXPECT_EQ(get["path"], c.path);
    EXPECT_EQ(get["headers"]["Content-Length"], "0");
  }
}

TEST_F(AliossFlutterPluginTest, NonAsciiKeysGoOutEncodedInAnEightBitLocale) {
  // In an 8-bit locale the byte 0xC3 counts as a letter, so an encoder that asked the locale would
  // send it unescaped. The test is skipped, not failed, when the locale cannot be set up.
  test_kit::ScopedLatin1Locale latin1;
  if (!latin1.active()) GTEST_SKIP() << latin1.why();
  SecretInit(HttpIp());
  // Each accented letter is the two bytes C3 A9 and must go out as %C3%A9. A hex escape in C++
  // runs on over every following hex digit, so these work unsplit only because "s", "/", "t" and
  // "." are not hex digits. A letter from a to f there would need a split literal.
  const std::string key = "r\xc3\xa9sum\xc3\xa9/\xc3\xa9t\xc3\xa9.txt";
  WriteFile(dir_ + "/up.txt", "\xc3\xa9t\xc3\xa9");
  Reply up = Upload("bucket", key, dir_ + "/up.txt");
  ASSERT_TRUE(up.is_success()) << up.message;
  auto put = SharedServer().LastRequest();
  EXPECT_EQ(put["problem"], nullptr) << put.dump();  // encoding and signature as the server computes them
  EXPECT_EQ(put["path"], "/bucket/r%C3%A9sum%C3%A9%2F%C3%A9t%C3%A9.txt");
  Reply down = Download("bucket", key, dir_ + "/down.txt");
  ASSERT_TRUE(down.is_success()) << down.message;
  EXPECT_EQ(ReadFile(dir_ + "/down.txt"), "\xc3\xa9t\xc3\xa9");
}

TEST_F(AliossFlutterPluginTest, GoodUploadSendsProgressThenResultThenReplies) {
  SecretInit(HttpIp());
  const std::string content = PatternContent(1'000'000);
  WriteFile(dir_ + "/order.bin", content);
  Reply reply = Upload("bucket", "order<&>.bin", dir_ + "/order.bin", "id-1");
  ASSERT_TRUE(reply.is_success()) << reply.message;
  EXPECT_TRUE(reply.value.is_null());

  // The reply is sent after the handler returned, and so after every event.
  auto events = Events();
  // At least two progress events and the result, so a file of this size must be reported in steps
  // and not just once at the end.
  ASSERT_GE(events.size(), 3u);
  int64_t last = 0;
  // Stops before the last event, which is the result. Writing the condition as i + 1 < size()
  // avoids subtracting from an unsigned size.
  for (size_t i = 0; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].method, "onProgress");
    int64_t current = std::stoll(events[i].fields["currentSize"].get<std::string>());
    // Sizes must grow strictly, so a repeated value or a restart from zero fails here. Starting
    // from 0 also rules out a first event that reports nothing sent.
    EXPECT_GT(current, last);
    last = current;
    EXPECT_EQ(events[i].json, "{\"currentSize\":\"" + std::to_string(current) +
                                  "\",\"id\":\"id-1\",\"key\":\"order\\u003c\\u0026\\u003e.bin\","
                                  "\"totalSize\":\"1000000\"}");
  }
  EXPECT_EQ(last, 1'000'000);
  EXPECT_EQ(events.back().method, "onUpload");
  EXPECT_EQ(events.back().json, R"({"id":"id-1","key":"order\u003c\u0026\u003e.bin","result":"success"})");
}

TEST_F(AliossFlutterPluginTest, EmptyFileUploadsWithoutProgress) {
  SecretInit(HttpIp());
  WriteFile(dir_ + "/empty", "");
  Reply reply = Upload("bucket", "empty.json", dir_ + "/empty");
  ASSERT_TRUE(reply.is_success()) << reply.message;
  auto put = SharedServer().LastRequest();
  EXPECT_EQ(put["headers"]["Content-Length"], "0");
  EXPECT_EQ(put["headers"]["Content-Type"], "application/json");  // from the key's extension
  auto events = Events();
  // The result is the only event, since with zero bytes to send there is no step to report. A
  // caller that waits for progress before showing anything gets none for an empty file.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].method, "onUpload");
  EXPECT_EQ(events[0].fields["result"], "success");

  Reply down = Download("bucket", "empty.json", dir_ + "/empty.out");
  ASSERT_TRUE(down.is_success()) << down.message;
  // Existence is checked apart from the content: a download of zero bytes must still create its
  // target file.
  EXPECT_TRUE(FileExists(dir_ + "/empty.out"));
  EXPECT_EQ(ReadFile(dir_ + "/empty.out"), "");
}

TEST_F(AliossFlutterPluginTest, DownloadEventsAndChecksum) {
  SecretInit(HttpIp());
  SharedServer().Seed("bucket", "seeded/object.bin", "fresh content");
  SharedServer().Seed("crc-none", "seeded/object.bin", "unchecked content");
  WriteFile(dir_ + "/target", "old content");

  Reply reply = Download("bucket", "seeded/object.bin", dir_ + "/target", "d1");
  ASSERT_TRUE(reply.is_success()) << reply.message;
  EXPECT_EQ(ReadFile(dir_ + "/target"), "fresh content");
  auto events = Events();
  ASSERT_EQ(events.size(), 2u);
  // "fresh content" is 13 bytes and arrives in one step, so a single progress event already
  // carries the full size, and the result follows it.
  EXPECT_EQ(events[0].json, R"({"currentSize":"13","id":"d1","key":"seeded/object.bin","totalSize":"13"})");
  EXPECT_EQ(events[1].json, R"({"id":"d1","key":"seeded/object.bin","result":"success"})");
  EXPECT_EQ(events[1].method, "onDownload");

  // Without the checksum header nothing is checked and the file still lands.
  reply = Download("crc-none", "seeded/object.bin", dir_ + "/target", "d2");
  ASSERT_TRUE(reply.is_success()) << reply.message;
  EXPECT_EQ(ReadFile(dir_ + "/target"), "unchecked content");
  // A download is written to the target's name plus ".temp" first. After a success only the target
  // remains.
  EXPECT_FALSE(FileExists(dir_ + "/target.temp"));
}

// Adds the steps the failure tests share: Capture runs one call and collects its reply, output and
// events, ExpectReported checks that the three agree, and ExpectStillServing shows that the plugin
// still works afterwards.
class AliossFlutterPluginFailureTest : public AliossFlutterPluginTest {
 protected:
  Failure Capture(const std::function<Reply()>& call) {
    // Events() always returns the full history, so the count taken here marks where this call's
    // events begin. With 4 events before and 6 after, the slice below holds the last 2.
    size_t before = harness_->Sent().size();
    rumo::test_kit::StdoutCapture stdout_capture;
    Failure failure;
    failure.reply = call();
    // Taken only after the reply has arrived. The "Error:" line is written before the reply is
    // sent, so it is already in the output by now.
    failure.output = stdout_capture.Take();
    auto events = Events();
    failure.events.assign(events.begin() + static_cast<ptrdiff_t>(before), events.end());
    return failure;
  }

  // The three places the text must appear, and the result event's form.
  void ExpectReported(const Failure& failure, const std::string& method, const std::string& id,
                      const std::string& key, const std::string& text) {
    EXPECT_TRUE(failure.reply.is_error());
    EXPECT_EQ(failure.reply.code, "error");
    EXPECT_EQ(failure.reply.message, text);
    // A search, not an equality, because other text may share standard output. The trailing
    // newline makes sure that nothing follows the message on its line.
    EXPECT_NE(failure.output.find("Error: " + text + "\n"), std::string::npos) << failure.output;
    // Fatal, because calling back() on an empty vector below would be undefined. Progress events
    // may come before the result, which is why only the last one is compared.
    ASSERT_FALSE(failure.events.empty());
    const Event& last = failure.events.back();
    EXPECT_EQ(last.method, method);
    // EventJson takes care of escaping the quotation marks that many of the messages contain. The
    // format itself is pinned by the literal strings in the tests of successful transfers.
    const std::string json = EventJson({{"id", id}, {"key", key}, {"message", text}, {"result", "fail"}});
    EXPECT_EQ(last.json, json);
    // Never the secret, anywhere.
    EXPECT_EQ(failure.output.find(test_kit::kTestAccessKeySecret), std::string::npos);
    EXPECT_EQ(text.find(test_kit::kTestAccessKeySecret), std::string::npos);
  }

  // After a failure the host goes on serving: a good round trip.
  void ExpectStillServing() {
    // Uses whatever endpoint and keys are stored at that moment, so a test must have called
    // SecretInit with a working endpoint before it ends with this check.
    WriteFile(dir_ + "/after.txt", "still here");
    Reply up = Upload("bucket", "after.txt", dir_ + "/after.txt");
    ASSERT_TRUE(up.is_success()) << up.message;
    Reply down = Download("bucket", "after.txt", dir_ + "/after.out");
    ASSERT_TRUE(down.is_success()) << down.message;
    EXPECT_EQ(ReadFile(dir_ + "/after.out"), "still here");
  }
};


TEST_F(AliossFlutterPluginFailureTest, ServiceAnswersAndBrokenConnections) {
  SecretInit(HttpIp());
  WriteFile(dir_ + "/file.txt", PatternContent(200'000));
  SharedServer().Seed("crc-wrong", "obj", "checked content");
  SharedServer().Seed("drop", "obj", "never complete");

  // One row for each way a transfer can go wrong: error statuses with and without a usable
  // document, unexpected statuses, a checksum mismatch and lost connections. `upload` selects the
  // direction, and with it which result event must follow.
  struct Case {
    std::string name;
    bool upload;
    std::string bucket;
    std::string expected;  // the whole text, or its start when `prefix_only`
    bool prefix_only = false;
  } cases[] = {
      {"403 with an error document", true, "deny",
       "oss: service returned error: StatusCode=403, ErrorCode=AccessDenied, ErrorMessage=\"You have no right to "
       "access this object.\", RequestId="},
      {"403 naming an endpoint", false, "deny-endpoint", "oss: service returned error: StatusCode=403", true},
      {"404 with an empty body", false, "empty-error",
       "oss: service returned error: StatusCode=404, ErrorCode=, ErrorMessage=\"\", RequestId=", true},
      {"500 with a body that is not XML", false, "broken",
       "oss: service returned invalid response body, status = 500 Internal Server Error, RequestId = ", true},
      {"302", true, "moved", "oss: service returned 302,302 Found"},
      {"201 to an upload", true, "created",
       "oss: status code from service response is 201 Created; was expecting 200 OK"},
      {"wrong CRC-64 on upload", true, "crc-wrong", "oss: the crc of DoPutObject is inconsistent, client ", true},
      {"connection dropped mid-body", false, "drop",
       "GET http://" + HttpIp() + "/drop/obj: transfer closed with 99000 bytes remaining to read"},
      {"connection dropped mid-upload", true, "drop", "PUT http://" + HttpIp() + "/drop/obj: ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Failure failure = Capture([&] {
      return c.upload ? Upload(c.bucket, "obj", dir_ + "/file.txt", "f1") : Download(c.bucket, "obj", dir_ + "/got", "f1");
    });
    // The text is first compared with the row's expectation and only then handed to
    // ExpectReported, which checks that output and event repeat the same words.
    const std::string& text = failure.reply.message;
    if (c.prefix_only) {
      EXPECT_EQ(text.rfind(c.expected, 0), 0u) << text;
    } else if (c.bucket == "deny") {
      // The request id is not compared by value. A known start plus exactly 24 more characters
      // proves that the id ends the text, leaving no room for an addition such as the "Endpoint="
      // part that the next test looks for.
      EXPECT_EQ(text.rfind(c.expected, 0), 0u) << text;
      EXPECT_EQ(text.size(), c.expected.size() + 24) << text;  // the server's request id
    } else {
      EXPECT_EQ(text, c.expected);
    }
    ExpectReported(failure, c.upload ? "onUpload" : "onDownload", "f1", "obj", text);
  }
  ExpectStillServing();
}

TEST_F(AliossFlutterPluginFailureTest, ErrorDocumentEndpointIsAppended) {
  SecretInit(HttpIp());
  Failure failure = Capture([&] { return Download("deny-endpoint", "obj", dir_ + "/x", "e"); });
  const std::string& text = failure.reply.message;
  const std::string suffix = ", Endpoint=oss-test.example.com";
  // Fatal, because the subtraction below is unsigned: a text shorter than the suffix would wrap
  // around, and substr would throw.
  ASSERT_GT(text.size(), suffix.size());
  EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix) << text;
}

TEST_F(AliossFlutterPluginFailureTest, WrongChecksumKeepsTheOldFileAndRemovesTheTemp) {
  SecretInit(HttpIp());
  SharedServer().Seed("crc-wrong", "obj", "new content");
  WriteFile(dir_ + "/target", "old content");
  Failure failure = Capture([&] { return Download("crc-wrong", "obj", dir_ + "/target", "c"); });
  const std::string& text = failure.reply.message;
  // Computed here from the seeded bytes, so the client value in the message must be the checksum
  // of what was really received. The server's value differs in the lowest bit alone (crc ^ 1), so
  // even a one-bit difference has to be noticed.
  const uint64_t crc = Crc64("new content");
  EXPECT_EQ(text.rfind("oss: the crc of GetObjectToFile is inconsistent, client " + std::to_string(crc) +
                           " but server " + std::to_string(crc ^ 1) + "; request id is ",
                       0),
            0u)
      << text;
  ExpectReported(failure, "onDownload", "c", "obj", text);
  // The target is replaced only once the checksum has matched, so the earlier file survives. The
  // rejected data is deleted with the temp file, unlike after a dropped connection, where the next
  // test finds it still there.
  EXPECT_EQ(ReadFile(dir_ + "/target"), "old content");
  EXPECT_FALSE(FileExists(dir_ + "/target.temp"));
}

TEST_F(AliossFlutterPluginFailureTest, DroppedDownloadLeavesItsTempFile) {
  SecretInit(HttpIp());
  WriteFile(dir_ + "/target", "old content");
  Failure failure = Capture([&] { return Download("drop", "obj", dir_ + "/target", "t"); });
  ASSERT_TRUE(failure.reply.is_error());
  EXPECT_EQ(ReadFile(dir_ + "/target"), "old content");
  // The 1000 bytes received before the drop stay on disk. They fit the message expected for the
  // same bucket above: 99000 bytes remaining means that 100000 were announced.
  EXPECT_EQ(ReadFile(dir_ + "/target.temp"), std::string(1000, 'x'));
}

// The endpoint is still empty here, so the transfer fails while the client is being created. It is
// reported like any other failure, with output, event and reply, and not just as a refused call.
TEST_F(AliossFlutterPluginFailureTest, UploadBeforeSecretInitFailsCreatingTheClient) {
  WriteFile(dir_ + "/f.txt", "x");
  Failure failure = Capture([&] { return Upload("bucket", "k", dir_ + "/f.txt", "u"); });
  ExpectReported(failure, "onUpload", "u", "k", "invalid endpoint \"\": no host");
}

TEST_F(AliossFlutterPluginFailureTest, BucketNamesAreRefusedBeforeAnyRequest) {
  SecretInit(HttpIp());
  WriteFile(dir_ + "/f.txt", "x");
  // Each name passes the checks before the one it is meant to fail: "ab" is too short, "MyBucket"
  // has a valid length but contains capitals, and "-bucket" has valid length and characters but
  // starts with a hyphen.
  struct Case {
    std::string bucket, text;
  } cases[] = {
      {"ab", "bucket name ab len is between [3-63],now is 2"},
      {"MyBucket", "bucket name MyBucket can only include lowercase letters, numbers, and -"},
      {"-bucket", "bucket name -bucket must start and end with a lowercase letter or number"},
  };
  for (const Case& c : cases) {
    // The server is shared between tests and keeps their requests, so the count is compared with
    // its value just before the two calls, not with zero.
    size_t requests = SharedServer().Requests().size();
    Failure up = Capture([&] { return Upload(c.bucket, "k", dir_ + "/f.txt", "b"); });
    ExpectReported(up, "onUpload", "b", "k", c.text);
    Failure down = Capture([&] { return Download(c.bucket, "k", dir_ + "/d", "b"); });
    ExpectReported(down, "onDownload", "b", "k", c.text);
    EXPECT_EQ(SharedServer().Requests().size(), requests) << "nothing reaches the service";
    // The name is refused before the temp file is opened, so a refused download leaves nothing on
    // disk.
    EXPECT_FALSE(FileExists(dir_ + "/d.temp"));
  }
}

TEST_F(AliossFlutterPluginFailureTest, AFailureDoesNotDisturbATransferInFlight) {
  SecretInit(HttpIp());
  // Started without waiting for the reply, so that the failing download below runs while this one
  // is still open. slow.get() collects the result later.
  auto slow = harness_->CallAsync(kChannel, "download",
                                 ValueMap{{"id", "slow"}, {"key", "k"}, {"bucket", "slow"}, {"path", dir_ + "/slow"}});
  Failure failure = Capture([&] { return Download("broken", "k", dir_ + "/broken", "fast"); });
  // Only the reply is checked here. Events of the slow download can fall into the same captured
  // slice, so its last event need not belong to the failed call.
  EXPECT_TRUE(failure.reply.is_error());
  Reply slow_reply = slow.get();
  ASSERT_TRUE(slow_reply.is_success()) << slow_reply.message;
  EXPECT_EQ(ReadFile(dir_ + "/slow"), std::string(4000, 's'));
  ExpectStillServing();
}

TEST_F(AliossFlutterPluginFailureTest, AnEmptyOrAbsentKeyIsRefusedBeforeAnyRequest) {
  SecretInit(HttpIp());
  WriteFile(dir_ + "/f.txt", "x");
  WriteFile(dir_ + "/target", "old content");
  const std::string text = "oss: object key must not be empty";
  size_t requests = SharedServer().Requests().size();
  // A missing key is treated as an empty one: both get the same message, and the event carries
  // "key" as an empty string. A key that is present but of another kind fails earlier and sends no
  // event.
  for (bool absent : {false, true}) {
    SCOPED_TRACE(absent ? "absent key" : "empty key");
    ValueMap up{{"id", "e"}, {"bucket", "bucket"}, {"file", dir_ + "/f.txt"}};
    ValueMap down{{"id", "e"}, {"bucket", "bucket"}, {"path", dir_ + "/target"}};
    if (!absent) {
      up.Set(Value("key"), Value(""));
      down.Set(Value("key"), Value(""));
    }
    ExpectReported(Capture([&] { return Call("upload", up); }), "onUpload", "e", "", text);
    ExpectReported(Capture([&] { return Call("download", down); }), "onDownload", "e", "", text);
  }
  EXPECT_EQ(SharedServer().Requests().size(), requests) << "nothing reaches the service";
  EXPECT_EQ(ReadFile(dir_ + "/target"), "old content");
  EXPECT_FALSE(FileExists(dir_ + "/target.temp"));
}

TEST_F(AliossFlutterPluginFailureTest, ADownloadSucceedsOnlyOn2xx) {
  SecretInit(HttpIp());
  WriteFile(dir_ + "/target", "old content");
  // The 3xx rows expect the plain form, with the code followed by the status line, and the 5xx
  // rows expect the code and message taken from the error document. Only starts are compared, so
  // what follows "399,399" is left open.
  struct Case {
    std::string bucket;
    std::string expected;  // the start of the text; the request id follows
  } cases[] = {
      {"status-308", "oss: service returned 308,308 Permanent Redirect"},
      {"status-399", "oss: service returned 399,399"},
      {"status-506",
       "oss: service returned error: StatusCode=506, ErrorCode=Status506, ErrorMessage=\"The service answered "
       "506.\", RequestId="},
      {"status-599",
       "oss: service returned error: StatusCode=599, ErrorCode=Status599, ErrorMessage=\"The service answered "
       "599.\", RequestId="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bucket);
    Failure failure = Capture([&] { return Download(c.bucket, "obj", dir_ + "/target", "s"); });
    const std::string& text = failure.reply.message;
    EXPECT_EQ(text.rfind(c.expected, 0), 0u) << text;
    ExpectReported(failure, "onDownload", "s", "obj", text);
    // All rows download to the same target, so the old content has to survive every one of these
    // answers.
    EXPECT_EQ(ReadFile(dir_ + "/target"), "old content");
    EXPECT_FALSE(FileExists(dir_ + "/target.temp"));
  }
  ExpectStillServing();
}

TEST_F(AliossFlutterPluginFailureTest, LongErrorDocumentsAreReadWhole) {
  SecretInit(HttpIp());
  // About 300 KiB: read whole and parsed.
  Failure big = Capture([&] { return Download("big-error", "obj", dir_ + "/target", "b"); });
  std::string message;
  // 300 * 1024 / 5 is 61440 repeats of five bytes, which makes 307200 bytes of message.
  for (int i = 0; i < 300 * 1024 / 5; ++i) message += "long ";
  const std::string expected =
      "oss: service returned error: StatusCode=403, ErrorCode=AccessDenied, ErrorMessage=\"" + message +
      "\", RequestId=";
  EXPECT_EQ(big.reply.message.rfind(expected, 0), 0u) << big.reply.message.substr(0, 200);
  // The length shows that nothing was cut off and that only the 24 characters of the request id
  // follow. The printed excerpts are limited to 200 characters to keep a failure readable.
  EXPECT_EQ(big.reply.message.size(), expected.size() + 24);
  ExpectReported(big, "onDownload", "b", "obj", big.reply.message);

  // About 3 MiB: past what any error document needs, so not one.
  Failure huge = Capture([&] { return Download("huge-error", "obj", dir_ + "/target", "h"); });
  // The status is still reported for an oversized body, but code and message are not: the text
  // takes the same form as for a body that is not XML.
  EXPECT_EQ(huge.reply.message.rfind("oss: service returned invalid response body, status = 403 Forbidden, "
                                     "RequestId = ",
                                     0),
            0u)
      << huge.reply.message.substr(0, 200);
  ExpectReported(huge, "onDownload", "h", "obj", huge.reply.message);
}

TEST_F(AliossFlutterPluginTest, SecretInitReplacesEndpointAndKeyPairTogether) {
  // One thread switches between two whole sets of credentials while
  // another keeps copying them, as a starting transfer does: no copy may
  // mix the two sets.
  const Credentials first{"first.example.com", "first-id", "first-secret"};
  const Credentials second{"second.example.com", "second-id", "second-secret"};
  const auto as_map = [](const Credentials& c) {
    return Value(ValueMap{{"endpoint", c.endpoint}, {"accessKeyId", c.access_key_id},
                          {"accessKeySecret", c.access_key_secret}});
  };
  ASSERT_TRUE(Call("secretInit", as_map(first)).is_success());
  std::atomic<bool> done{false};
  std::atomic<int> mixed{0};
  // Written by the reader thread alone, and just for the first mixed copy, because fetch_add
  // returns the count from before. The main thread reads it after join(), so it needs no lock.
  std::string example;
  std::thread reader([&] {
    while (!done.load()) {
      Credentials seen = plugin_.credentials().Snapshot();
      // All three fields must match the same set. Checking each field against either set would let
      // a mixed copy through.
      bool whole = false;
      for (const Credentials* c : {&first, &second}) {
        whole = whole || (seen.endpoint == c->endpoint && seen.access_key_id == c->access_key_id &&
                          seen.access_key_secret == c->access_key_secret);
      }
      if (!whole && mixed.fetch_add(1) == 0) example = seen.endpoint + " " + seen.access_key_id;
    }
  });
  // Begins with `second` because `first` is already stored, so every call really changes the set.
  // The loop ends early once a mixed copy has been seen.
  for (int i = 0; i < 3000 && mixed.load() == 0; ++i) {
    ASSERT_TRUE(Call("secretInit", as_map(i % 2 == 0 ? second : first)).is_success());
  }
  // Must be set before join(), since the reader loops until it sees the flag.
  done = true;
  reader.join();
  EXPECT_EQ(mixed.load(), 0) << "a copy mixed the sets: " << example;
}

TEST_F(AliossFlutterPluginTest, ARegionFromSecretInitOrInitSignsWithVersion4) {
  SecretInit(HttpIp());
  WriteFile(dir_ + "/f.txt", "signed for a region");
  const auto upload = [&] { return Upload("v4-bucket", "region.txt", dir_ + "/f.txt"); };
  // No region yet: version 1, which this bucket refuses.
  ASSERT_TRUE(upload().is_error());
  EXPECT_EQ(SharedServer().LastRequest()["signature"], "v1");

  // Only the region is given, and the endpoint and keys stored earlier stay in use: the upload
  // that follows goes to the same server and is now accepted.
  ASSERT_TRUE(Call("secretInit", ValueMap{{"region", "cn-test"}}).is_success());
  Reply up = upload();
  ASSERT_TRUE(up.is_success()) << up.message;
  EXPECT_EQ(SharedServer().LastRequest()["region"], "cn-test");

  // An empty region leaves it to the endpoint again (an IP: version 1).
  ASSERT_TRUE(Call("secretInit", ValueMap{{"region", ""}}).is_success());
  ASSERT_TRUE(upload().is_error());

  // "init" takes a region too, and otherwise stays a no-op that never fails.
  for (const Value& argument : {Value(ValueMap{{"region", int32_t{4}}}), Value("cn-test"), Value()}) {
    Reply reply = Call("init", argument);
    ASSERT_TRUE(reply.is_success());
    EXPECT_TRUE(reply.value.is_null());
  }
  // None of the three calls above set a region. One had a number in its place, one was a bare
  // string instead of a map, and one was null, so the bucket still refuses the version 1
  // signature.
  ASSERT_TRUE(upload().is_error());
  Reply init = Call("init", ValueMap{{"region", "cn-test"}, {"other", int32_t{1}}});
  ASSERT_TRUE(init.is_success());
  EXPECT_TRUE(init.value.is_null());
  up = upload();
  ASSERT_TRUE(up.is_success()) << up.message;
  EXPECT_EQ(SharedServer().LastRequest()["signature"], "v4");

  // A region that is no region's name fails the transfer like a bad endpoint.
  ASSERT_TRUE(Call("secretInit", ValueMap{{"region", "cn test"}}).is_success());
  // The call that stored the region succeeded. Its characters are checked only when a transfer
  // starts, so the error shows up here.
  Reply bad = upload();
  ASSERT_TRUE(bad.is_error());
  EXPECT_EQ(bad.message, "invalid region \"cn test\": only lowercase letters, numbers and - are allowed");
}

TEST_F(AliossFlutterPluginTest, TheRegionBelongsToTheEndpointItCameWith) {
  WriteFile(dir_ + "/f.txt", "signed for the endpoint's region");
  const auto upload = [&](const std::string& bucket) { return Upload(bucket, "endpoint-region.txt", dir_ + "/f.txt"); };
  const auto secret_init = [&](ValueMap arguments) { ASSERT_TRUE(Call("secretInit", Value(std::move(arguments))).is_success()); };
  // Returns JSON values, not strings, so that a request without a region can be compared with
  // null. The `problem` check runs on each use, so a wrong signature fails even if version and
  // region look right.
  const auto signed_as = [] {
    auto request = SharedServer().LastRequest();
    EXPECT_EQ(request["problem"], nullptr) << request.dump();
    return std::pair(request["signature"], request["region"]);
  };
  const ValueMap keys = {{"accessKeyId", test_kit::kTestAccessKeyId},
                         {"accessKeySecret", test_kit::kTestAccessKeySecret}};
  // Works on a copy, leaving `keys` unchanged for the later call that sends the pair alone. The
  // pointers may come from temporaries such as HttpIp().c_str(), which live only until the end of
  // the calling statement, so they must not be kept beyond it.
  const auto with_keys = [&](std::initializer_list<std::pair<const char*, const char*>> more) {
    ValueMap arguments = keys;
    for (const auto& [name, value] : more) arguments.Set(Value(name), Value(value));
    return arguments;
  };

  // HttpIp() and HttpName() lead to the same port, so the later switch changes only the endpoint's
  // text while the same server goes on judging the signatures.
  secret_init(with_keys({{"endpoint", HttpIp().c_str()}, {"region", "cn-test"}}));
  Reply up = upload("v4-bucket");
  ASSERT_TRUE(up.is_success()) << up.message;
  EXPECT_EQ(signed_as(), std::pair(nlohmann::json("v4"), nlohmann::json("cn-test")));

  // Another endpoint without "region": the old region does not follow it.
  // This one shows none, so requests are signed with version 1, which
  // buckets named v4-* refuse.
  secret_init(with_keys({{"endpoint", HttpName().c_str()}}));
  Reply refused = upload("v4-bucket");
  ASSERT_TRUE(refused.is_error());
  EXPECT_NE(refused.message.find("version 1 signatures are not accepted"), std::string::npos) << refused.message;
  EXPECT_EQ(SharedServer().LastRequest()["signature"], "v1");
  up = upload("bucket");
  ASSERT_TRUE(up.is_success()) << up.message;
  EXPECT_EQ(signed_as(), std::pair(nlohmann::json("v1"), nlohmann::json(nullptr)));

  // A region that comes with the endpoint is used; new keys alone keep both.
  secret_init(with_keys({{"endpoint", HttpName().c_str()}, {"region", "cn-other"}}));
  secret_init(keys);
  up = upload("v4-bucket");
  ASSERT_TRUE(up.is_success()) << up.message;
  EXPECT_EQ(signed_as(), std::pair(nlohmann::json("v4"), nlohmann::json("cn-other")));

  // An endpoint of the service's own form: its region, not the one before.
  secret_init(ValueMap{{"endpoint", "oss-cn-hangzhou.aliyuncs.com"}});
  // No request is sent to this endpoint. A client is built from the stored values and just asked
  // which region it settled on.
  Credentials stored = plugin_.credentials().Snapshot();
  auto client = OssClient::Create(stored.endpoint, stored.access_key_id, stored.access_key_secret,
                                  test_kit::QuickRetries(), stored.region);
  ASSERT_TRUE(client) << client.error().message();
  EXPECT_EQ(client->region(), "cn-hangzhou");
}

TEST_F(AliossFlutterPluginTest, SecretInitWithOnlyEndpointKeepsTheKeyPair) {
  // The first endpoint lies in an address range reserved for documentation, so the upload below
  // can succeed only if the second call replaced it.
  Reply first = Call("secretInit", ValueMap{{"endpoint", "203.0.113.1:1"},
                                            {"accessKeyId", test_kit::kTestAccessKeyId},
                                            {"accessKeySecret", test_kit::kTestAccessKeySecret}});
  ASSERT_TRUE(first.is_success());
  Reply second = Call("secretInit", ValueMap{{"endpoint", HttpIp()}});
  ASSERT_TRUE(second.is_success());
  EXPECT_TRUE(second.value.is_null());
  WriteFile(dir_ + "/f.txt", "signed with the kept pair");
  Reply up = Upload("bucket", "kept.txt", dir_ + "/f.txt");
  ASSERT_TRUE(up.is_success()) << up.message;
  EXPECT_EQ(SharedServer().LastRequest()["problem"], nullptr);  // the server checked the signature
}

TEST_F(AliossFlutterPluginTest, SecretInitStoresValuesReadBeforeAWrongKind) {
  SecretInit("203.0.113.1:1");
  // The endpoint is read and stored before the number in accessKeyId raises the error, and nothing
  // is rolled back. After a failed secretInit a caller may therefore be working with a new
  // endpoint and the old keys.
  Reply reply = Call("secretInit", ValueMap{{"endpoint", HttpIp()}, {"accessKeyId", int32_t{5}}});
  EXPECT_TRUE(reply.is_error());
  EXPECT_EQ(reply.code, "error");
  // The endpoint was stored before the fault; the key pair is the old one.
  WriteFile(dir_ + "/f.txt", "x");
  Reply up = Upload("bucket", "partial.txt", dir_ + "/f.txt");
  EXPECT_TRUE(up.is_success()) << up.message;
}

TEST_F(AliossFlutterPluginTest, ArgumentsThatAreNotAMap) {
  // Without a map there is no id or key to put into an event, so these calls are answered by the
  // error reply alone.
  for (const char* method : {"secretInit", "upload", "download"}) {
    for (const Value& argument : {Value(), Value("text"), Value(ValueList{Value("a")})}) {
      Reply reply = Call(method, argument);
      ASSERT_TRUE(reply.is_error()) << method;
      EXPECT_EQ(reply.code, "error");
      EXPECT_EQ(reply.message, "invalid arguments");
    }
  }
  EXPECT_TRUE(harness_->Sent().empty());
}

TEST_F(AliossFlutterPluginTest, ValuesOfAnotherKindFailTheCall) {
  SecretInit(HttpIp());
  for (const char* key : {"id", "key", "bucket", "file"}) {
    ValueMap arguments{{"id", "1"}, {"key", "k"}, {"bucket", "bucket"}, {"file", dir_ + "/f"}};
    // Replaces one argument at a time with null. The file is never created, so an error alone
    // would prove little. The empty event list at the end shows that the calls failed before any
    // transfer began, since a failed transfer sends a result event.
    arguments.Set(Value(key), Value());
    Reply reply = Call("upload", arguments);
    EXPECT_TRUE(reply.is_error()) << key;
    EXPECT_EQ(reply.code, "error");
  }
  EXPECT_TRUE(harness_->Sent().empty());
}

TEST_F(AliossFlutterPluginTest, TheSixOtherMethodsReplyNull) {
  const Value arguments[] = {Value(), Value(true), Value(int32_t{3}), Value("text"),
                             Value(ValueList{Value(1.5)}), Value(ValueMap{{"bucket", "b"}, {"key", "k"}})};
  // Whatever the kind of argument, these methods answer with null and send no event. The map
  // passed here has no "region", the one entry that the tests above show "init" to use.
  for (const char* method : {"init", "signurl", "delete", "doesObjectExist", "asyncHeadObject", "listObjects"}) {
    for (const Value& argument : arguments) {
      Reply reply = Call(method, argument);
      ASSERT_TRUE(reply.is_success()) << method;
      EXPECT_TRUE(reply.value.is_null()) << method;
    }
  }
  EXPECT_TRUE(harness_->Sent().empty());
}

}  // namespace
}  // namespace rumo::objectstorage
