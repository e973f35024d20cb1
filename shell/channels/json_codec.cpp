/*
 * Encodes and decodes JSON messages, method calls and reply envelopes. Everything passes through
 * EncodeJsonMessage and DecodeJsonMessage, so the depth limit and the handling of bad text apply
 * to calls and envelopes alike. Decoding reports malformed input as an error result, and the shape
 * checks run only on a value that parsed whole.
 */
#include "shell/channels/json_codec.h"

#include "shell/channels/nesting_limit.h"

namespace rumo {

Bytes EncodeJsonMessage(const Json& message) {
  // Compact output with non-ASCII text left as UTF-8. The `replace` handler writes U+FFFD for
  // invalid bytes, where the default would throw.
  std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  return Bytes(text.begin(), text.end());
}

Result<Json> DecodeJsonMessage(ByteView message) {
  if (message.empty()) return Json(nullptr);
  // The parser itself keeps its nesting on the heap, but copying, comparing
  // or writing out a value recurses once per level: deeper values are
  // refused before anything is built of them. The callback gets each
  // container's depth (0 for the outermost) as it opens.
  bool too_deep = false;
  auto limit_depth = [&too_deep](int depth, Json::parse_event_t event, Json&) {
    // Depth counts from 0, so exactly kMaxNestingDepth levels pass: with a limit of 3, "[[[" is
    // accepted and a fourth bracket, at depth 3, is refused.
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= kMaxNestingDepth) {
      too_deep = true;
    }
    return !too_deep;  // keeps nothing once too deep
  };
  Json value = Json::parse(message.begin(), message.end(), limit_depth, /*allow_exceptions=*/false);
  // This test must stay: the parser turns a top-level value dropped by the callback into null,
  // which is_discarded() does not catch, so a too deep message would pass as null.
  if (too_deep) return Error("malformed JSON message: nested deeper than " + std::to_string(kMaxNestingDepth));
  if (value.is_discarded()) return Error("malformed JSON message");
  return value;
}

Bytes EncodeJsonMethodCall(const std::string& method, const Json& arguments) {
  Json call = Json::object();
  call["method"] = method;
  call["args"] = arguments;
  return EncodeJsonMessage(call);
}

Result<JsonMethodCall> DecodeJsonMethodCall(ByteView message) {
  auto decoded = DecodeJsonMessage(message);
  if (!decoded) return decoded.error();
  const Json& call = *decoded;
  if (!call.is_object()) return Error("method call is not a JSON object");
  auto method = call.find("method");
  if (method == call.end() || !method->is_string()) return Error("method call has no method name");
  auto args = call.find("args");
  // Missing arguments are the same as null ones, and other keys are ignored.
  return JsonMethodCall{method->get<std::string>(), args == call.end() ? Json(nullptr) : *args};
}

// Json::array keeps the wrapping explicit. With plain braces, a result such as ["a", 1] could be
// taken for a key and value and become an object.
Bytes EncodeJsonSuccessEnvelope(const Json& result) { return EncodeJsonMessage(Json::array({result})); }

Bytes EncodeJsonErrorEnvelope(const std::string& code, const std::string& message, const Json& details) {
  return EncodeJsonMessage(Json::array({code, message, details}));
}

Result<JsonEnvelope> DecodeJsonEnvelope(ByteView message) {
  auto decoded = DecodeJsonMessage(message);
  if (!decoded) return decoded.error();
  const Json& envelope = *decoded;
  if (!envelope.is_array()) return Error("reply envelope is not a JSON array");
  if (envelope.size() == 1) return JsonEnvelope{true, envelope[0], "", nullptr, nullptr};
  // The code must be a string, but the message may be null.
  if (envelope.size() == 3 && envelope[0].is_string() && (envelope[1].is_string() || envelope[1].is_null())) {
    return JsonEnvelope{false, nullptr, envelope[0].get<std::string>(), envelope[1], envelope[2]};
  }
  return Error("reply envelope has neither one nor three elements of the expected kinds");
}

}  // namespace rumo
