/*
 * Drives the dispatcher from both ends: through a harness with a small plugin, and directly with a
 * pool and queue of its own. The harness tests send a call and examine the reply envelope,
 * covering success, errors, thrown faults, undecodable bytes and concurrency. The last test runs
 * the main queue by hand, because the order between posted events and the reply is what it
 * measures.
 */
#include "shell/channels/channel_dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "shell/base/main_queue.h"
#include "shell/base/task_pool.h"
#include "shell/channels/standard_codec.h"
#include "shell/testing/channel_harness.h"

namespace rumo {
namespace {

using test_kit::ChannelHarness;
using test_kit::Reply;

// A plugin whose methods each provoke one kind of outcome. The handlers for "block" and "event"
// capture `this`, so the plugin has to outlive the calls made to them.
class EchoPlugin : public Plugin {
 public:
  std::string TypeName() const override { return "EchoPlugin"; }
  Status InitPlugin(Messenger& messenger) override {
    channel_ = messenger.OpenChannel("echo");
    channel_->Handle("echo", [](const Value& args) -> MethodResult { return args; });
    channel_->Handle("fail", [](const Value&) -> MethodResult { return Error("it failed"); });
    channel_->Handle("coded", [](const Value&) -> MethodResult { return Error("bad sql", "sqlite_error"); });
    channel_->Handle("string", [](const Value& args) -> MethodResult { return Value(args.AsString()); });
    channel_->Handle("block", [this](const Value&) -> MethodResult {
      // A promise hands out its future only once, so "block" can be called a single time per
      // plugin; a second call would throw std::future_error.
      release_.get_future().wait();
      return Value("released");
    });
    // Reads its argument in place and writes its reply as bytes.
    channel_->HandleEncoded("length", [](const EncodedCall& call) -> Result<Bytes> {
      if (call.arguments.is_null()) return Error("nothing to measure", "coded");
      // The leading 0 is the success byte of the envelope. It must be in the buffer before the
      // value is appended, since alignment counts from the start of the message.
      Bytes reply{0};
      AppendValue(reply, Value(static_cast<int64_t>(call.arguments.AsString().size())));
      return reply;
    });
    channel_->Handle("event", [this](const Value& args) -> MethodResult {
      // A failed send becomes the call's own error reply, which is how the shutdown test observes
      // it.
      Status sent = channel_->InvokeWithoutReply("onEvent", args);
      if (!sent.ok()) return sent.error();
      return Value();
    });
    return Status::Ok();
  }
  std::promise<void> release_;
  std::shared_ptr<MethodChannel> channel_;
};

class DispatcherTest : public ::testing::Test {
 protected:
  // The harness is declared after the plugin and so is destroyed before it, while the handlers'
  // captured pointer is still valid.
  void SetUp() override { ASSERT_TRUE(harness_.Init(plugin_).ok()); }
  EchoPlugin plugin_;
  ChannelHarness harness_;
};

TEST_F(DispatcherTest, SuccessAndErrorReplies) {
  Reply r = harness_.Call("echo", "echo", Value(ValueMap{{Value("a"), Value(int32_t{1})}}));
  ASSERT_TRUE(r.is_success());
  EXPECT_EQ(r.value, Value(ValueMap{{Value("a"), Value(int32_t{1})}}));

  r = harness_.Call("echo", "fail");
  ASSERT_TRUE(r.is_error());
  // An Error built from a message alone carries the default code "error"; the "coded" method below
  // supplies its own.
  EXPECT_EQ(r.code, "error");
  EXPECT_EQ(r.message, "it failed");
  EXPECT_TRUE(r.details.is_null());

  r = harness_.Call("echo", "coded");
  EXPECT_EQ(r.code, "sqlite_error");
  EXPECT_EQ(r.message, "bad sql");
}

TEST_F(DispatcherTest, EveryMessageGetsOneReply) {
  EXPECT_TRUE(harness_.Call("echo", "nosuchmethod").is_empty());
  EXPECT_TRUE(harness_.Call("nosuchchannel", "echo").is_empty());
  // The type byte 7 announces a string and 9 its length, but only one byte follows, so the method
  // name is cut short and decoding fails.
  EXPECT_TRUE(harness_.SendRaw("echo", Bytes{7, 9, 'x'}).get().is_empty());
}

TEST_F(DispatcherTest, EncodedHandlersAnswerAsTheOthersDo) {
  // 300 characters need the three-byte size form, used from 254 up, so this also checks that the
  // view reads a length beyond the single-byte range.
  Reply r = harness_.Call("echo", "length", Value(std::string(300, 'x')));
  ASSERT_TRUE(r.is_success());
  EXPECT_EQ(r.value, Value(int64_t{300}));
  r = harness_.Call("echo", "length");
  EXPECT_EQ(r.code, "coded");
  EXPECT_EQ(r.message, "nothing to measure");
  // The handler does not check the kind itself: AsString throws on the int32, and the fault must
  // turn into the same error envelope as for a plain handler.
  r = harness_.Call("echo", "length", Value(int32_t{3}));
  EXPECT_EQ(r.code, "error");
  EXPECT_EQ(r.message, "value is int32, not string");
  // A message that does not decode whole gets the empty reply before the
  // handler sees it: here a string argument cut short.
  EXPECT_TRUE(harness_.SendRaw("echo", Bytes{7, 6, 'l', 'e', 'n', 'g', 't', 'h', 7, 5, 'a'}).get().is_empty());
  // The plain form for the same name replaces the encoded one.
  plugin_.channel_->Handle("length", [](const Value&) -> MethodResult { return Value("plain"); });
  EXPECT_EQ(harness_.Call("echo", "length", Value("abc")).value, Value("plain"));
}

TEST_F(DispatcherTest, WrongKindBecomesAnErrorReplyAndServingGoesOn) {
  Reply r = harness_.Call("echo", "string", Value(int32_t{3}));
  ASSERT_TRUE(r.is_error());
  EXPECT_EQ(r.code, "error");
  EXPECT_EQ(r.message, "value is int32, not string");
  EXPECT_TRUE(harness_.Call("echo", "string", Value("ok")).is_success());
}

TEST_F(DispatcherTest, ABlockedCallDoesNotDelayOthers) {
  auto blocked = harness_.CallAsync("echo", "block");
  // The calls are made one after another, each waiting for its reply, so the loop finishes only if
  // the blocked handler holds up none of them.
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(harness_.Call("echo", "echo", Value(i)).is_success());
  // A zero wait only polls: the first call must still be pending after the twenty others were
  // answered.
  EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  plugin_.release_.set_value();
  EXPECT_EQ(blocked.get().value, Value("released"));
}

TEST_F(DispatcherTest, InvokeWithoutReplyAndAfterShutdown) {
  EXPECT_TRUE(harness_.Call("echo", "event", Value("x")).is_success());
  auto sent = harness_.Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].channel, "echo");
  EXPECT_EQ(sent[0].call.method, "onEvent");
  EXPECT_EQ(sent[0].call.arguments, Value("x"));

  // With the engine gone the handler still runs and replies; only its send fails, and the error
  // text shows both layers of wrapping.
  harness_.ShutDownEngine();
  Reply r = harness_.Call("echo", "event", Value("y"));
  EXPECT_EQ(r.message, "failed to send methodcall: failed to send message");
}

TEST_F(DispatcherTest, ManyConcurrentCalls) {
  std::vector<std::future<Reply>> replies;
  for (int i = 0; i < 200; ++i) replies.push_back(harness_.CallAsync("echo", "echo", Value(i)));
  // Calls may finish in any order, but each future belongs to one request, so a reply handed to
  // the wrong caller shows up as a wrong number.
  for (int i = 0; i < 200; ++i) EXPECT_EQ(replies[i].get().value, Value(i));
}


// A handler's messages to the Flutter side reach the engine through the main
// queue (the engine's platform thread), its reply from the handler's task:
// the reply must still come after every message the handler sent before it
// returned, as an event such as "onUpload" is read before the call's result.
TEST(DispatcherOrder, AReplyNeverOvertakesWhatItsHandlerSent) {
  TaskPool tasks;
  MainQueue main;
  std::atomic<int> events_sent{0};
  // As the engine host does for a send off the platform thread.
  ChannelDispatcher dispatcher(tasks, main, [&](const std::string&, Bytes) -> Status {
    // The event is counted when the queue runs it, not when the handler sends it, so a reply that
    // went out ahead of the queue would see too low a count.
    main.Post([&] { events_sent.fetch_add(1); });
    return Status::Ok();
  });
  auto channel = dispatcher.OpenChannel("ordered");
  channel->Handle("send", [&](const Value&) -> MethodResult {
    for (int i = 0; i < 3; ++i) {
      if (Status s = channel->InvokeWithoutReply("onEvent", Value(i)); !s.ok()) return s.error();
    }
    return Value();
  });
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> seen_at_reply{-1};
    dispatcher.Dispatch("ordered", EncodeMethodCall(MethodCall{"send", Value()}),
                        [&](Bytes) { seen_at_reply.store(events_sent.load()); });
    // The main loop comes round late, as a busy one does.
    std::this_thread::sleep_for(std::chrono::milliseconds(round == 0 ? 50 : 2));
    // The deadline turns a lost reply into a failure instead of a hang: the marker stays at -1 and
    // the check after the loop fails.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen_at_reply.load() < 0 && std::chrono::steady_clock::now() < deadline) {
      // This thread plays the main thread; posted events, and a reply queued behind them, run only
      // here.
      main.RunPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The event counter runs on across rounds, three per round: 3 is expected after round 0 and 60
    // after round 19.
    ASSERT_EQ(seen_at_reply.load(), 3 * (round + 1)) << "round " << round;
  }
}

}  // namespace
}  // namespace rumo
