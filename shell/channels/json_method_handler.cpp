#include "shell/channels/json_method_handler.h"

#include "shell/base/logger.h"

namespace rumo {

void ServeJsonMethodCall(const std::string& channel, ByteView message, const std::function<void(Bytes)>& respond,
                         const JsonMethodHandler& handle) {
  ServeDeferrableJsonMethodCall(channel, message, respond,
                                [&handle](const JsonMethodCall& call) -> std::optional<Bytes> { return handle(call); });
}

void ServeDeferrableJsonMethodCall(const std::string& channel, ByteView message,
                                   const std::function<void(Bytes)>& respond,
                                   const DeferrableJsonMethodHandler& handle) {
  auto call = DecodeJsonMethodCall(message);
  if (!call) {
    PrintLine("rumo: failed to decode a method call on channel '" + channel + "': " + call.error().message() +
              "; sending the empty reply");
    respond({});
    return;
  }
  std::optional<Bytes> reply;
  try {
    reply = handle(*call);
  } catch (const Json::exception& fault) {
    PrintLine("rumo: handler for method '" + call->method + "' on channel '" + channel + "' failed: " +
              fault.what());
    reply = EncodeJsonErrorEnvelope(std::string(Error::kDefaultCode), fault.what());
  }
  if (reply) respond(std::move(*reply));
}

Bytes NotImplemented(const std::string& channel, const JsonMethodCall& call) {
  PrintLine("rumo: no method handler registered for method '" + call.method + "' on channel '" + channel + "'");
  return {};
}

}  // namespace rumo
