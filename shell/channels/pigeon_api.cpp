#include "shell/channels/pigeon_api.h"

#include <utility>

#include "shell/base/logger.h"
#include "shell/channels/codec_writer.h"
#include "shell/channels/serve_call.h"

namespace rumo {

namespace {

Bytes ErrorReply(const std::string& code, const std::string& message) {
  Bytes out;
  CodecWriter writer(out);
  writer.ListHeader(3);
  writer.String(code);
  writer.String(message);
  writer.Null();
  return out;
}

// Decodes the request and runs `answer` on its argument list, turning a
// failure or a fault into the reply the Flutter side expects.
template <class Handle>
Bytes Serve(const std::string& channel, const ExtensionTypes& types, ByteView message, Handle&& answer) {
  // An empty message is the codec's null: a method without arguments.
  auto request = message.empty() ? Result<Value>(Value()) : DecodeValue(message, types);
  if (!request) return ReplyForUndecodable(channel, "a message", request.error());
  // A method without arguments sends null.
  static const ValueList kNoArguments;
  if (!request->is_null() && !request->is(ValueKind::kList)) {
    PrintLine("rumo: message on channel '" + channel + "' is not an argument list");
    return ErrorReply(std::string(Error::kDefaultCode),
                      "arguments: not a list but " + std::string(KindName(request->kind())));
  }
  const ValueList& arguments = request->is_null() ? kNoArguments : request->AsList();
  // The channel is the method: the lines name it alone.
  return AnswerCall({channel, {}}, ErrorReply, [&]() -> Answer {
    Bytes out;
    CodecWriter(out).ListHeader(1);
    Status answered = answer(arguments, out);
    if (!answered.ok()) return answered.error();
    return out;
  });
}

}  // namespace

PigeonApi::PigeonApi(Messenger& messenger, std::string prefix, std::initializer_list<uint8_t> extension_types)
    : messenger_(messenger), prefix_(std::move(prefix)) {
  for (uint8_t type : extension_types) types_.set(type);
}

void PigeonApi::Handle(const std::string& method, Handler handler) {
  HandleEncoded(method, [handler = std::move(handler)](const ValueList& arguments, Bytes& out) -> Status {
    Result<Value> result = handler(arguments);
    if (!result) return result.error();
    AppendValue(out, *result);
    return Status::Ok();
  });
}

void PigeonApi::HandleEncoded(const std::string& method, EncodedHandler handler) {
  std::string channel = prefix_ + "." + method;
  messenger_.OpenMessageChannel(channel, [channel, types = types_, handler = std::move(handler)](ByteView message) {
    return Serve(channel, types, message, handler);
  });
}

const Value& Element(const ValueList& list, size_t index) {
  static const Value kNull;
  return index < list.size() ? list[index] : kNull;
}

}  // namespace rumo
