/*
 * Turns what a handler does into reply bytes and logs whatever is not a plain success. ReplyFor
 * takes the returned outcomes and ReplyForFault the thrown ones; both get the channel's error
 * encoding as a function, so they serve any codec. ServeRaw passes the message on undecoded and
 * leaves replying to the handler.
 */
#include "shell/channels/serve_call.h"

#include <atomic>
#include <exception>
#include <memory>

#include "shell/base/logger.h"

namespace rumo {

namespace {

std::string Handler(const CallSite& site) {
  if (site.method.empty()) return "handler on channel '" + std::string(site.channel) + "'";
  return "handler for method '" + std::string(site.method) + "' on channel '" + std::string(site.channel) + "'";
}

}  // namespace

// The answer has three states: nullopt gives the empty reply, a value goes out as it is, an error
// is encoded with its code and text.
Bytes ReplyFor(const CallSite& site, ErrorReply error_reply, Answer answer) {
  if (!answer) {
    PrintLine("rumo: no method handler registered for method '" + std::string(site.method) + "' on channel '" +
              std::string(site.channel) + "'");
    return {};
  }
  if (answer->ok()) return std::move(*answer).value();
  const Error& error = answer->error();
  PrintLine("rumo: " + Handler(site) + " returned an error: " + error.message());
  return error_reply(error.code(), error.message());
}

Bytes ReplyForFault(const CallSite& site, ErrorReply error_reply) {
  const std::string handler = Handler(site);
  try {
    // Rethrows the exception being handled to sort it by type, so this must be called from within
    // a catch block; elsewhere `throw;` ends the process.
    throw;
  } catch (const WrongKind& fault) {
    // Traced where it was thrown: the accessor that refused the value.
    RUMO_LOGF("rumo: %s failed: %s", handler.c_str(), fault.what());
    log::WriteStackTrace(__FILE__, __LINE__, fault.frames());
    return error_reply(std::string(Error::kDefaultCode), fault.what());
  } catch (const std::exception& fault) {
    RUMO_LOGF("rumo: %s failed: %s", handler.c_str(), fault.what());
    RUMO_LOG_STACK_TRACE();
    return error_reply(std::string(Error::kDefaultCode), fault.what());
  } catch (...) {
    RUMO_LOGF("rumo: %s failed: unknown fault", handler.c_str());
    RUMO_LOG_STACK_TRACE();
    return error_reply(std::string(Error::kDefaultCode), "unknown fault");
  }
}

Bytes ReplyForUndecodable(std::string_view channel, std::string_view what, const Error& error) {
  PrintLine("rumo: failed to decode " + std::string(what) + " on channel '" + std::string(channel) +
            "': " + error.message() + "; sending the empty reply");
  return {};
}

Bytes StandardErrorReply(const std::string& code, const std::string& message) {
  return EncodeErrorEnvelope(code, message);
}

Bytes AnswerMethodCall(std::string_view channel, ByteView message, const MethodCallHandler& handle) {
  auto call = DecodeMethodCall(message);
  if (!call) return ReplyForUndecodable(channel, "a method call", call.error());
  return AnswerCall({channel, call->method}, StandardErrorReply, [&]() -> Answer {
    std::optional<Result<Value>> result = handle(*call);
    // No result differs from an error: it passes on as nullopt and ends as the empty reply.
    if (!result) return std::nullopt;
    if (!result->ok()) return result->error();
    return EncodeSuccessEnvelope(result->value());
  });
}

Responder ReplyOnce(Responder respond) {
  struct Once {
    std::atomic<bool> replied{false};
    Responder respond;
  };
  // Copies of the returned responder share this state, so one kept for later and one used now have
  // a single reply between them.
  auto once = std::make_shared<Once>();
  once->respond = std::move(respond);
  return [once](Bytes reply) {
    // exchange returns the earlier value: the first caller gets false and sends, later ones get
    // true and their reply is dropped, also when two threads race.
    if (!once->replied.exchange(true)) once->respond(std::move(reply));
  };
}

void ServeRaw(std::string_view channel, ByteView message, Responder respond, const RawHandler& handler) {
  Responder once = ReplyOnce(std::move(respond));
  try {
    handler(message, once);
  } catch (...) {
    // The channel's codec is its handler's business: the empty reply is
    // the one answer every codec reads ("not handled").
    ReplyForFault(CallSite{channel, {}}, [](const std::string&, const std::string&) { return Bytes(); });
    // Dropped if the handler replied before it threw. After a normal return nothing is sent here,
    // so the handler must have replied or kept `once`.
    once({});
  }
}

}  // namespace rumo
