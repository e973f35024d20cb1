// Arbitrary bytes arriving as a platform message, through the real
// dispatcher, task pool and main-thread queue: the message goes to four
// channels at once, a method channel with a few echo handlers, one with a
// catch-all handler, a channel with a raw handler, and a channel nobody
// serves.
//
// Checks: every message gets exactly one reply, and the reply is the one the
// handlers call for: the arguments back for "echo", the error for "fail" and
// "coded", the error of a handler whose argument is of another kind, the
// empty reply for bytes that are no method call, an unknown method or an
// unknown channel. What a handler sends to the Flutter side decodes.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/channels/channel_dispatcher.h"
#include "shell/channels/method_channel.h"
#include "tests/fuzz/fuzz_check.h"

using namespace rumo;

namespace {

struct Dispatcher {
  Dispatcher()
      : dispatcher(tasks, main, [](const std::string& channel, Bytes message) -> Status {
          FUZZ_CHECK(DecodeMethodCall(message).ok(), "undecodable message sent on \"%s\"", channel.c_str());
          return Status::Ok();
        }) {
    echo = dispatcher.OpenChannel("echo");
    echo->Handle("echo", [](const Value& args) -> MethodResult { return args; });
    echo->Handle("fail", [](const Value&) -> MethodResult { return Error("it failed"); });
    echo->Handle("coded", [](const Value&) -> MethodResult { return Error("bad sql", "sqlite_error"); });
    echo->Handle("string", [](const Value& args) -> MethodResult { return Value(args.AsString()); });
    echo->Handle("key", [](const Value& args) -> MethodResult {
      return Value(StringArg(args.AsMap(), "key", "absent"));
    });
    echo->Handle("event", [this](const Value& args) -> MethodResult {
      Status sent = echo->InvokeWithoutReply("onEvent", args);
      if (!sent.ok()) return sent.error();
      return Value();
    });
    auto all = dispatcher.OpenChannel("all");
    all->HandleAll([](const MethodCall& call) -> MethodResult {
      return Value(ValueList{Value(call.method), call.arguments});
    });
    dispatcher.SetRawHandler("raw", [](ByteView message, ChannelDispatcher::Responder respond) {
      respond(Bytes(message.begin(), message.end()));
    });
  }

  TaskPool tasks{std::chrono::seconds(30)};
  MainQueue main;
  ChannelDispatcher dispatcher;
  std::shared_ptr<MethodChannel> echo;
};

Dispatcher& TheDispatcher() {
  static auto* dispatcher = new Dispatcher();  // never destroyed: its workers may outlive main()
  return *dispatcher;
}

bool IsError(const Bytes& reply, const std::string& code, const std::string* message) {
  auto envelope = DecodeEnvelope(reply);
  if (!envelope || envelope->success || envelope->code != code) return false;
  return message == nullptr || (envelope->message.is(ValueKind::kString) && envelope->message.AsString() == *message);
}

bool IsSuccess(const Bytes& reply, const Value& expected) {
  auto envelope = DecodeEnvelope(reply);
  // Compared through their encodings: NaN is not equal to itself.
  return envelope && envelope->success && EncodeValue(envelope->result) == EncodeValue(expected);
}

void CheckEchoReply(const Result<MethodCall>& call, const Bytes& reply) {
  if (!call) {
    FUZZ_CHECK(reply.empty(), "an undecodable message got a non-empty reply");
    return;
  }
  const std::string& method = call->method;
  const Value& args = call->arguments;
  if (method == "echo") {
    FUZZ_CHECK(IsSuccess(reply, args), "\"echo\" did not give its arguments back");
  } else if (method == "fail") {
    const std::string text = "it failed";
    FUZZ_CHECK(IsError(reply, "error", &text), "\"fail\" did not give its error");
  } else if (method == "coded") {
    const std::string text = "bad sql";
    FUZZ_CHECK(IsError(reply, "sqlite_error", &text), "\"coded\" did not give its error");
  } else if (method == "string") {
    if (args.is(ValueKind::kString)) {
      FUZZ_CHECK(IsSuccess(reply, args), "\"string\" did not give its string back");
    } else {
      FUZZ_CHECK(IsError(reply, "error", nullptr), "\"string\" with another kind gave no error");
    }
  } else if (method == "key") {
    const Value* key = args.is(ValueKind::kMap) ? args.AsMap().Find("key") : nullptr;
    if (args.is(ValueKind::kMap) && key == nullptr) {
      FUZZ_CHECK(IsSuccess(reply, Value("absent")), "\"key\" without the key did not give the fallback");
    } else if (key != nullptr && key->is(ValueKind::kString)) {
      FUZZ_CHECK(IsSuccess(reply, *key), "\"key\" did not give the key's string");
    } else {
      FUZZ_CHECK(IsError(reply, "error", nullptr), "\"key\" with another kind gave no error");
    }
  } else if (method == "event") {
    FUZZ_CHECK(IsSuccess(reply, Value()), "\"event\" did not reply null");
  } else {
    FUZZ_CHECK(reply.empty(), "unknown method \"%s\" got a non-empty reply", method.c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Dispatcher& d = TheDispatcher();
  const Bytes message(data, data + size);
  const char* const kChannels[] = {"echo", "all", "raw", "nowhere"};
  constexpr size_t kCount = std::size(kChannels);

  struct Outcome {
    std::atomic<int> replies{0};
    Bytes reply;
  };
  auto outcomes = std::make_shared<std::vector<Outcome>>(kCount);
  for (size_t i = 0; i < kCount; ++i) {
    d.dispatcher.Dispatch(kChannels[i], message, [outcomes, i](Bytes reply) {
      Outcome& o = (*outcomes)[i];
      if (o.replies.fetch_add(1) == 0) o.reply = std::move(reply);
    });
  }
  // Stand in for the main loop until every message has its reply, then once
  // more for any second reply.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto all_replied = [&] {
    for (const Outcome& o : *outcomes) {
      if (o.replies.load() == 0) return false;
    }
    return true;
  };
  while (!all_replied()) {
    FUZZ_CHECK(std::chrono::steady_clock::now() < deadline, "a message got no reply within 10 s");
    if (d.main.RunPending() == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  d.main.RunPending();
  for (size_t i = 0; i < kCount; ++i) {
    FUZZ_CHECK((*outcomes)[i].replies.load() == 1, "a message on \"%s\" got %d replies", kChannels[i],
               (*outcomes)[i].replies.load());
  }

  const auto call = DecodeMethodCall(message);
  CheckEchoReply(call, (*outcomes)[0].reply);
  if (call) {
    FUZZ_CHECK(IsSuccess((*outcomes)[1].reply, Value(ValueList{Value(call->method), call->arguments})),
               "the catch-all handler's reply is not [method, arguments]");
  } else {
    FUZZ_CHECK((*outcomes)[1].reply.empty(), "an undecodable message got a non-empty reply");
  }
  FUZZ_CHECK((*outcomes)[2].reply == message, "the raw handler's reply is not the message");
  FUZZ_CHECK((*outcomes)[3].reply.empty(), "a message to no channel got a non-empty reply");
  return 0;
}
