/*
 * Decodes a JSON call, runs the handler through AnswerCall and sends the reply. The immediate form
 * wraps its handler as a deferrable one that never returns nullopt, so both share one path.
 */
#include "shell/channels/json_method_handler.h"

namespace rumo {

namespace {

Bytes JsonErrorReply(const std::string& code, const std::string& message) {
  return EncodeJsonErrorEnvelope(code, message);
}

}  // namespace

void ServeJsonMethodCall(const std::string& channel, ByteView message, const Responder& respond,
                         const JsonMethodHandler& handle) {
  ServeDeferrableJsonMethodCall(
      channel, message, respond,
      [&handle](const JsonMethodCall& call, const Responder&) -> std::optional<Bytes> { return handle(call); });
}

void ServeDeferrableJsonMethodCall(const std::string& channel, ByteView message, const Responder& respond,
                                   const DeferrableJsonMethodHandler& handle) {
  auto call = DecodeJsonMethodCall(message);
  if (!call) {
    respond(ReplyForUndecodable(channel, "a method call", call.error()));
    return;
  }
  // The handler and the final reply share this: if a handler keeps it and then throws, `deferred`
  // is still false, the error reply is sent through it, and only the first reply goes out.
  Responder once = ReplyOnce(respond);
  bool deferred = false;
  Bytes reply = AnswerCall({channel, call->method}, JsonErrorReply, [&]() -> Answer {
    std::optional<Bytes> answer = handle(*call, once);
    if (!answer) {
      deferred = true;
      // nullopt here would be logged as a missing method, so a deferred call hands back empty
      // bytes, which are not sent.
      return Bytes();
    }
    return std::move(*answer);
  });
  if (!deferred) once(std::move(reply));
}

Bytes NotImplemented(const std::string& channel, const JsonMethodCall& call) {
  return ReplyFor({channel, call.method}, JsonErrorReply, std::nullopt);
}

}  // namespace rumo
