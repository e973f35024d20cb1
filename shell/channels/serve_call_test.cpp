// Every way a message from the Flutter side reaches a handler answers a
// fault in that handler alike: exactly one reply (the error reply in the
// channel's codec for a call, the empty reply for a raw message), the line
// naming the handler and the fault in the log with a stack trace, and the
// process goes on serving.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/base/main_queue.h"
#include "shell/base/task_pool.h"
#include "shell/channels/channel_dispatcher.h"
#include "shell/channels/json_method_handler.h"
#include "shell/channels/pigeon_api.h"
#include "shell/testing/channel_harness.h"
#include "shell/testing/output_capture.h"

namespace rumo {
namespace {

struct Fault {
  const char* name;
  void (*raise)();
  const char* text;
};

const Fault kFaults[] = {
    {"wrong kind", [] { (void)Value(int32_t{1}).AsString(); }, "value is int32, not string"},
    {"std::exception", [] { throw std::runtime_error("boom"); }, "boom"},
    {"anything else", [] { throw 7; }, "unknown fault"},
};

constexpr char kPigeonPrefix[] = "dev.flutter.pigeon.test.Api";

Bytes TextBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

class ServeCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto channel = harness_.messenger().OpenChannel("plain");
    channel->Handle("go", [this](const Value&) -> MethodResult {
      fault_->raise();
      return Value();
    });
    channel->HandleEncoded("encoded", [this](const EncodedCall&) -> Result<Bytes> {
      fault_->raise();
      return Bytes{0, 0};
    });
    PigeonApi api(harness_.messenger(), kPigeonPrefix, {});
    api.Handle("go", [this](const ValueList&) -> Result<Value> {
      fault_->raise();
      return Value();
    });
    raw_.SetRawHandler("raw", [this](ByteView, ChannelDispatcher::Responder respond) {
      fault_->raise();
      respond({1});
    });
  }

  // Sends on a raw channel of `raw_`, counting the replies.
  Bytes SendRaw(const std::string& channel) {
    int replies = 0;
    Bytes reply;
    raw_.Dispatch(channel, {}, [&](Bytes r) {
      ++replies;
      reply = std::move(r);
    });
    EXPECT_EQ(replies, 1) << channel;
    return reply;
  }

  Bytes ServeJson(ByteView message) {
    int replies = 0;
    Bytes reply;
    ServeJsonMethodCall("json", message, [&](Bytes r) {
      ++replies;
      reply = std::move(r);
    }, [this](const JsonMethodCall&) -> Bytes {
      fault_->raise();
      return EncodeJsonSuccessEnvelope();
    });
    EXPECT_EQ(replies, 1);
    return reply;
  }

  const Fault* fault_ = nullptr;
  test_kit::ChannelHarness harness_;
  TaskPool tasks_;
  MainQueue main_;
  ChannelDispatcher raw_{tasks_, main_, [](const std::string&, Bytes) { return Status::Ok(); }};
};

TEST_F(ServeCallTest, AFaultInAnyHandlerGetsOneReplyAndTheSameLines) {
  struct Path {
    const char* handler;  // as the lines name it
    std::function<Bytes()> send;
    std::function<Bytes(const std::string& text)> reply;
  };
  auto standard_error = [](const std::string& text) { return EncodeErrorEnvelope("error", text); };
  const Path paths[] = {
      {"handler for method 'go' on channel 'plain'",
       [this] { return harness_.SendForBytes("plain", EncodeMethodCall({"go", Value()})).get(); },
       standard_error},
      {"handler for method 'encoded' on channel 'plain'",
       [this] {
         return harness_.SendForBytes("plain", EncodeMethodCall({"encoded", Value()})).get();
       },
       standard_error},
      {"handler for method 'go' on channel 'json'",
       [this] { return ServeJson(TextBytes(R"({"method":"go","args":null})")); },
       [](const std::string& text) { return EncodeJsonErrorEnvelope("error", text); }},
      {"handler on channel 'dev.flutter.pigeon.test.Api.go'",
       [this] {
         return harness_.SendForBytes(std::string(kPigeonPrefix) + ".go", EncodeValue(Value(ValueList{}))).get();
       },
       [](const std::string& text) { return EncodeValue(Value(ValueList{Value("error"), Value(text), Value()})); }},
      {"handler on channel 'raw'", [this] { return SendRaw("raw"); },
       [](const std::string&) { return Bytes{}; }},
  };
  for (const Fault& fault : kFaults) {
    fault_ = &fault;
    for (const Path& path : paths) {
      SCOPED_TRACE(std::string(fault.name) + " in the " + path.handler);
      test_kit::StderrCapture log;
      Bytes reply = path.send();
      std::string logged = log.Take();
      EXPECT_EQ(reply, path.reply(fault.text));
      EXPECT_NE(logged.find(std::string("rumo: ") + path.handler + " failed: " + fault.text + "\n"),
                std::string::npos)
          << logged;
      EXPECT_NE(logged.find("stack trace:"), std::string::npos);
    }
  }
  // Serving goes on.
  auto reply = DecodeEnvelope(harness_.SendForBytes("plain", EncodeMethodCall({"nothing", Value()})).get());
  EXPECT_FALSE(reply.ok());  // the empty reply: no handler
}

// A handler that answered before it failed keeps its answer; the fault is
// logged and nothing more is sent.
TEST_F(ServeCallTest, AHandlerThatRepliedBeforeItFailedRepliesOnce) {
  raw_.SetRawHandler("answers first", [](ByteView, ChannelDispatcher::Responder respond) {
    respond({1});
    throw std::runtime_error("after the reply");
  });
  test_kit::StderrCapture log;
  EXPECT_EQ(SendRaw("answers first"), Bytes{1});
  EXPECT_NE(log.Take().find("rumo: handler on channel 'answers first' failed: after the reply"), std::string::npos);

  // A JSON handler that answers later, given the responder it keeps.
  std::vector<Bytes> replies;
  ServeDeferrableJsonMethodCall("json", TextBytes(R"({"method":"go","args":null})"),
                                [&](Bytes r) { replies.push_back(std::move(r)); },
                                [](const JsonMethodCall&, const Responder& respond) -> std::optional<Bytes> {
                                  respond(EncodeJsonSuccessEnvelope());
                                  throw std::runtime_error("after the reply");
                                });
  EXPECT_EQ(replies, std::vector<Bytes>{EncodeJsonSuccessEnvelope()});
}

}  // namespace
}  // namespace rumo
