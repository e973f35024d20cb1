// The one way a message from the Flutter side is served, on the main thread
// or on a call's task, whatever the channel's codec: the message decoded,
// the handler run, its answer or any fault it throws turned into exactly one
// reply, and the same diagnostic lines on every channel. On standard output:
//   rumo: failed to decode <a method call|a message> on channel 'C': <why>; sending the empty reply
//   rumo: no method handler registered for method 'M' on channel 'C'
//   rumo: handler for method 'M' on channel 'C' returned an error: <text>
// In the log, followed by a stack trace:
//   rumo: handler for method 'M' on channel 'C' failed: <fault>
// A channel whose name is its method (Pigeon) or that carries no method
// (raw) reads "handler on channel 'C'" instead.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/base/status.h"
#include "shell/channels/standard_codec.h"
#include "shell/channels/value.h"

namespace rumo {

// The handler a diagnostic line names.
struct CallSite {
  std::string_view channel;
  std::string_view method;  // empty: the channel alone names the handler
};

// The call's codec's error reply: the code, the message, null details.
using ErrorReply = Bytes (*)(const std::string& code, const std::string& message);

// What a handler comes to: the reply's bytes; an Error, answered with the
// error reply; or nullopt, nothing handles the method (the empty reply).
using Answer = std::optional<Result<Bytes>>;

// The reply for `answer`, with its diagnostic line where it has one.
Bytes ReplyFor(const CallSite& site, ErrorReply error_reply, Answer answer);
// The reply for the fault being handled: logged, then the error reply with
// the fault's text. Only inside a catch block.
Bytes ReplyForFault(const CallSite& site, ErrorReply error_reply);
// A message that does not decode: its line, then the empty reply.
// `what`: "a method call" or "a message".
Bytes ReplyForUndecodable(std::string_view channel, std::string_view what, const Error& error);

// Runs `handle` (giving an Answer) and gives the reply: whatever it throws,
// a WrongKind or anything else, becomes the error reply.
template <class Handle>
Bytes AnswerCall(const CallSite& site, ErrorReply error_reply, Handle&& handle) {
  try {
    return ReplyFor(site, error_reply, std::forward<Handle>(handle)());
  } catch (...) {
    return ReplyForFault(site, error_reply);
  }
}

// The error reply of the standard method codec.
Bytes StandardErrorReply(const std::string& code, const std::string& message);

// Serves a call in the standard method codec: `handle` gives the method's
// result, or nullopt when it has no handler for the method.
using MethodCallHandler = std::function<std::optional<Result<Value>>(const MethodCall& call)>;
Bytes AnswerMethodCall(std::string_view channel, ByteView message, const MethodCallHandler& handle);

// Completes one incoming message; an empty reply is an empty byte list.
using Responder = std::function<void(Bytes reply)>;
// The same responder, passing on only the first reply it is given, from
// whichever thread.
Responder ReplyOnce(Responder respond);

// A handler that reads the bytes itself and answers through `respond`, at
// once or later.
using RawHandler = std::function<void(ByteView message, Responder respond)>;
// Runs `handler` with `respond` made to pass on one reply only; a fault it
// throws is logged and, unless it has answered already, answered with the
// empty reply.
void ServeRaw(std::string_view channel, ByteView message, Responder respond, const RawHandler& handler);

}  // namespace rumo
